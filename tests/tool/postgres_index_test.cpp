// trc index and trc search on a real PostgreSQL server that this program
// starts for itself: the same results and statuses as with a SQLite file,
// eight indexers at once over the same and over different directories,
// the roles of README (indexers only add, reviewers only read), patterns
// with SQL in them, regular expressions that a backtracking matcher
// cannot finish, the server going away in the middle of a run, the
// schema's version, and no password on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "line_moment_cases.h"
#include "postgres_server.h"
#include "regex_search_cases.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

// The roles and GRANTs of README, for a database whose schema trc made.
const char kRoles[] =
    "GRANT CONNECT ON DATABASE %d TO trc_indexer, trc_reviewer;"
    "GRANT USAGE ON SCHEMA trc TO trc_indexer, trc_reviewer;"
    "GRANT SELECT ON trc.meta, trc.recording TO trc_indexer;"
    "GRANT INSERT ON trc.recording, trc.line TO trc_indexer;"
    "GRANT UPDATE (gone, superseded_by) ON trc.recording TO trc_indexer;"
    "GRANT USAGE ON SEQUENCE trc.recording_id, trc.line_id_seq"
    " TO trc_indexer;"
    "GRANT SELECT ON ALL TABLES IN SCHEMA trc TO trc_reviewer;";

// The hostile patterns and lines that hold them, beside lines that would
// match them if they were read as SQL or LIKE patterns.
const std::vector<std::string> kHostile = {
    "'; DROP TABLE trc.line; --", "100% sure", "snake_case", "back\\slash",
    "say \"quoted\"", "NEAR(a b)"};
const std::vector<std::string> kDecoys = {"100 sure", "100xx sure",
                                          "snakeXcase", "backslash"};

int database_count = 0;

class PostgresIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pgtest::Server& server = pgtest::TheServer();
    ASSERT_TRUE(server.ok()) << server.log();
    ASSERT_EQ(server.Execute(
                  "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles"
                  " WHERE rolname = 'trc_owner') THEN"
                  " CREATE ROLE trc_owner LOGIN PASSWORD '" +
                      std::string(pgtest::kPassword) +
                      "'; CREATE ROLE trc_indexer LOGIN PASSWORD '" +
                      pgtest::kPassword +
                      "'; CREATE ROLE trc_reviewer LOGIN PASSWORD '" +
                      pgtest::kPassword + "'; END IF; END $$",
                  "postgres"),
              "");
    database_ = "index" + std::to_string(++database_count);
    ASSERT_EQ(server.Execute("CREATE DATABASE " + database_ +
                                 " OWNER trc_owner ENCODING 'UTF8'",
                             "postgres"),
              "");
    owner_ = server.Connection(database_, "trc_owner");
    indexer_ = server.Connection(database_, "trc_indexer");
    reviewer_ = server.Connection(database_, "trc_reviewer");
    const tool::Run init = tool::RunTrc({"index", "--db", owner_, "--init"});
    ASSERT_EQ(init.status, 0) << init.err;
    std::string roles = kRoles;
    roles.replace(roles.find("%d"), 2, database_);
    ASSERT_EQ(server.Execute(roles, database_, "trc_owner"), "");
  }

  // Recordings of files files in directory, lines lines each: line i of
  // file f says "file F line I word", every tenth "common" too.
  std::vector<std::string> MakeRecordings(const std::string& directory,
                                          int files, int lines,
                                          int first = 0) {
    test::MakeDirectory(directory);
    std::vector<std::string> paths;
    for (int f = first; f < first + files; ++f) {
      std::string bytes = HeaderLine();
      for (int i = 0; i < lines; ++i) {
        char text[96];
        std::snprintf(text, sizeof text, "file%d line%d word%s\r\n", f, i,
                      i % 10 == 0 ? " common" : "");
        char time[8];
        std::snprintf(time, sizeof time, "%02d:%02d", i / 60 % 60, i % 60);
        bytes += RecordBytes("1", "R", text, time);
      }
      char name[32];
      std::snprintf(name, sizeof name, "/GR%06d.trc", f * 1000);
      paths.push_back(directory + name);
      test::WriteFile(paths.back(), bytes);
    }
    return paths;
  }

  std::string Count(const std::string& sql) {
    return pgtest::TheServer().Value(sql, database_, "trc_owner");
  }

  test::ScratchDirectory scratch_;
  std::string database_, owner_, indexer_, reviewer_;
};

// The same directory into a SQLite file and into the server: every search
// prints the same and ends the same.
TEST_F(PostgresIndexTest, SearchesAsSqliteDoes) {
  const std::string rec = scratch_ / "rec";
  test::MakeDirectory(rec);
  std::string lines;
  for (const std::string& line : kHostile) lines += line + "\r\n";
  for (const std::string& line : kDecoys) lines += line + "\r\n";
  test::WriteFile(rec + "/GR001000.trc",
                  HeaderLine() +
                      RecordBytes("1", "R", "first line 中文字 here\r\n",
                                  "59:59") +
                      RecordBytes("1", "R", lines, "00:03") +
                      RecordBytes("2", "R", "other tag FIRST LINE\r\n",
                                  "00:04"));
  // GBK: 你好 世界.
  test::WriteFile(rec + "/GR002000.trc",
                  HeaderLine() + RecordBytes("1", "R",
                                             "gbk \xC4\xE3\xBA\xC3 "
                                             "\xCA\xC0\xBD\xE7\r\n",
                                             "00:01"));
  MakeRecordings(rec + "/more", 3, 30, 3);

  const std::string sqlite = scratch_ / "index.db";
  const tool::Run into_sqlite = tool::RunTrc({"index", "-q", "--db", sqlite, rec});
  ASSERT_EQ(into_sqlite.status, 0) << into_sqlite.err;
  const tool::Run into_server =
      tool::RunTrc({"index", "-q", "--db", indexer_, rec});
  ASSERT_EQ(into_server.status, 0) << into_server.err;
  // A second run finds every file unchanged.
  const tool::Run again = tool::RunTrc({"index", "--db", indexer_, rec});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("0 recordings indexed (0 lines), 5 unchanged"),
            std::string::npos)
      << again.err;

  const std::vector<std::vector<std::string>> searches = {
      {"first line"},
      {"FIRST LINE"},
      {"-i", "first line"},
      {"你好"},
      {"字"},
      {"common"},
      {"common", "--limit", "4"},
      {"-c", "common"},
      {"-l", "line"},
      {"--json", "first"},
      {"-C", "2", "file4 line7"},
      {"--regex", "file[35] line2[0-9] "},
      {"--regex", "-i", "FILE4 LINE1\\b"},
      {"--regex", "(unclosed"},
      {"--tag", "2", "line"},
      {"--file", "*/more/GR00[34]*", "word"},
      {"--file", "*/GR00?000.trc", "line1 "},
      {"--since", "2024-03-01 08:00:10", "--until", "2024-03-01 08:00:12",
       "word"},
      {"--host", "no-such-host", "line"},
      {"--user", "nobody", "line"},
      {"not in any recording"},
      {"%"},
      {"_"},
      {"\\"},
      {"ab"},
  };
  std::vector<std::vector<std::string>> all = searches;
  for (const std::string& pattern : kHostile) all.push_back({pattern});
  for (const std::vector<std::string>& search : all) {
    std::vector<std::string> file = {"search", "--db", sqlite};
    std::vector<std::string> server = {"search", "--db", reviewer_};
    file.insert(file.end(), search.begin(), search.end());
    server.insert(server.end(), search.begin(), search.end());
    const tool::Run a = tool::RunTrc(file);
    const tool::Run b = tool::RunTrc(server);
    EXPECT_EQ(a.status, b.status) << search.back() << "\n" << b.err;
    EXPECT_EQ(a.out, b.out) << search.back();
    EXPECT_EQ(a.err.empty(), b.err.empty()) << a.err << "\n" << b.err;
  }
  // The list too, apart from the index's own name.
  EXPECT_EQ(tool::RunTrc({"index", "--db", sqlite, "--list"}).out,
            tool::RunTrc({"index", "--db", reviewer_, "--list"}).out);
}

// Patterns with SQL or LIKE's wildcards in them are text, found as they
// are, and nothing is dropped.
TEST_F(PostgresIndexTest, PatternsWithSqlAreFoundLiterally) {
  const std::string rec = scratch_ / "rec";
  test::MakeDirectory(rec);
  std::string lines;
  for (const std::string& line : kHostile) lines += line + "\r\n";
  for (const std::string& line : kDecoys) lines += line + "\r\n";
  const std::string file = rec + "/GR001000.trc";
  test::WriteFile(file, HeaderLine() + RecordBytes("1", "R", lines, "00:01"));
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", indexer_, rec}).status, 0);
  for (const std::string& pattern : kHostile) {
    const tool::Run run = tool::RunTrc({"search", "--db", reviewer_, pattern});
    EXPECT_EQ(run.status, 0) << pattern << "\n" << run.err;
    const std::vector<std::string> hits = tool::Lines(run.out);
    ASSERT_EQ(hits.size(), 1u) << pattern << "\n" << run.out;
    EXPECT_EQ(hits[0].substr(hits[0].size() - pattern.size()), pattern);
  }
  EXPECT_EQ(tool::RunTrc({"search", "--db", reviewer_, "0%"}).status, 0);
  EXPECT_EQ(tool::RunTrc({"search", "--db", reviewer_, "e_c"}).status, 0);
  EXPECT_EQ(tool::RunTrc({"search", "--db", reviewer_, "0%s"}).status, 1);
  EXPECT_EQ(tool::RunTrc({"search", "--db", reviewer_, "h\\s"}).status, 1);
  EXPECT_EQ(Count("SELECT count(*) FROM trc.line"),
            std::to_string(kHostile.size() + kDecoys.size()));
}

// Regular expressions that make a backtracking matcher overflow its stack
// or run for hours, on lines up to 60000 characters: RE2's answers, the
// same from the server as from a SQLite file, and the same refusals.
TEST_F(PostgresIndexTest, RegexSearchesAsSqliteDoes) {
  const std::string rec = scratch_ / "rec";
  test::MakeDirectory(rec);
  test::WriteFile(rec + "/GR000001.trc", regex_cases::Recording());
  const std::string sqlite = scratch_ / "index.db";
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", sqlite, rec}).status, 0);
  const tool::Run into_server =
      tool::RunTrc({"index", "-q", "--db", indexer_, rec});
  ASSERT_EQ(into_server.status, 0) << into_server.err;
  for (const regex_cases::Search& search : regex_cases::Searches()) {
    SCOPED_TRACE(search.pattern);
    std::vector<std::string> args = {"search", "--db", reviewer_, "--regex"};
    args.insert(args.end(), search.options.begin(), search.options.end());
    args.push_back(search.pattern);
    const tool::Run server = tool::RunTrc(args);
    EXPECT_EQ(server.status, search.records.empty() ? 1 : 0) << server.err;
    EXPECT_EQ(regex_cases::RecordsOf(server.out), search.records);
    EXPECT_EQ(server.err, "");
    args[2] = sqlite;
    const tool::Run file = tool::RunTrc(args);
    EXPECT_EQ(server.out, file.out);
    EXPECT_EQ(server.status, file.status);
  }
  for (const regex_cases::Refused& refused : regex_cases::Refusals()) {
    SCOPED_TRACE(refused.pattern);
    std::vector<std::string> args = {"search", "--db", reviewer_};
    args.insert(args.end(), refused.options.begin(), refused.options.end());
    args.push_back(refused.pattern);
    const tool::Run server = tool::RunTrc(args);
    EXPECT_EQ(server.status, 2);
    EXPECT_EQ(server.out, "");
    EXPECT_NE(server.err.find(refused.message), std::string::npos)
        << server.err;
    args[2] = sqlite;
    EXPECT_EQ(tool::RunTrc(args).err, server.err);
  }
}

// The server's engine checks a query's pattern itself too, for every
// caller, before it asks the server for a line.
TEST_F(PostgresIndexTest, TheEngineRefusesWhatTheCommandRefuses) {
  std::string error;
  std::unique_ptr<trc::IndexDatabase> database =
      trc::OpenPostgresIndex(reviewer_, trc::IndexOpen::kExisting, &error);
  ASSERT_TRUE(database) << error;
  const struct {
    std::string pattern;
    bool regex;
    std::string error;
  } cases[] = {
      {"a\xff", false, "cannot search: PATTERN is not valid UTF-8"},
      {"a\xff", true, "cannot search: PATTERN is not valid UTF-8"},
      {"(a)\\1", true,
       "cannot search: not a regular expression: '(a)\\1' (invalid escape "
       "sequence: \\1; RE2 has no backreferences)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    trc::SearchQuery query;
    query.pattern = c.pattern;
    query.regex = c.regex;
    int hits = 0;
    EXPECT_FALSE(database->Search(query, [&hits](const trc::SearchHit&) {
      ++hits;
      return true;
    }));
    EXPECT_EQ(database->error().substr(0, c.error.size()), c.error);
    EXPECT_EQ(hits, 0);
  }
}

// Eight indexers at once over one directory: each recording stored once,
// each line found once.
TEST_F(PostgresIndexTest, EightIndexersOverTheSameDirectory) {
  const std::string rec = scratch_ / "rec";
  const std::vector<std::string> files = MakeRecordings(rec, 24, 120);
  std::vector<std::unique_ptr<pgtest::Program>> indexers;
  for (int i = 0; i < 8; ++i) {
    const std::string log = scratch_ / ("log" + std::to_string(i));
    indexers.emplace_back(new pgtest::Program(
        {TRC_PATH, "index", "-q", "--db", indexer_, "-j",
         std::to_string(1 + i % 3), rec},
        log, log));
  }
  for (std::size_t i = 0; i < indexers.size(); ++i) {
    EXPECT_EQ(indexers[i]->Wait(), 0)
        << test::ReadFile(scratch_ / ("log" + std::to_string(i)));
  }
  EXPECT_EQ(Count("SELECT count(*) FROM trc.recording"), "24");
  EXPECT_EQ(Count("SELECT count(*) FROM trc.line"), std::to_string(24 * 120));
  const tool::Run counts =
      tool::RunTrc({"search", "--db", reviewer_, "-c", "word"});
  ASSERT_EQ(counts.status, 0) << counts.err;
  // Files whose lines came at the same times are in the order they were
  // stored in.
  std::vector<std::string> expected;
  for (const std::string& file : files) expected.push_back(file + "  120");
  std::vector<std::string> got = tool::Lines(counts.out);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  const tool::Run one = tool::RunTrc({"search", "--db", reviewer_, "file7 line33 "});
  EXPECT_EQ(tool::Lines(one.out).size(), 1u) << one.out;
}

// Eight indexers at once, each over a directory of its own, as eight
// machines would: nothing lost, nothing twice.
TEST_F(PostgresIndexTest, EightIndexersOverDifferentDirectories) {
  std::vector<std::unique_ptr<pgtest::Program>> indexers;
  for (int i = 0; i < 8; ++i) {
    const std::string directory = scratch_ / ("rec" + std::to_string(i));
    MakeRecordings(directory, 6, 100, i * 6);
    const std::string log = scratch_ / ("log" + std::to_string(i));
    indexers.emplace_back(new pgtest::Program(
        {TRC_PATH, "index", "-q", "--db", indexer_, "-j",
         std::to_string(1 + i % 2), directory},
        log, log));
  }
  for (std::size_t i = 0; i < indexers.size(); ++i) {
    EXPECT_EQ(indexers[i]->Wait(), 0)
        << test::ReadFile(scratch_ / ("log" + std::to_string(i)));
  }
  EXPECT_EQ(Count("SELECT count(*) FROM trc.recording"), "48");
  EXPECT_EQ(Count("SELECT count(DISTINCT path) FROM trc.recording"), "48");
  EXPECT_EQ(Count("SELECT count(*) FROM trc.line"), std::to_string(48 * 100));
  const tool::Run common =
      tool::RunTrc({"search", "--db", reviewer_, "-c", "common"});
  ASSERT_EQ(common.status, 0) << common.err;
  const std::vector<std::string> lines = tool::Lines(common.out);
  ASSERT_EQ(lines.size(), 48u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.substr(line.size() - 4), "  10") << line;
  }
}

// The reviewer reads and cannot write; the indexer adds and cannot read
// what screens showed, nor drop anything.
TEST_F(PostgresIndexTest, RolesMayOnlyDoTheirPart) {
  const std::string rec = scratch_ / "rec";
  const std::vector<std::string> files = MakeRecordings(rec, 2, 20);
  const tool::Run reviewer_index =
      tool::RunTrc({"index", "-q", "--db", reviewer_, rec});
  EXPECT_EQ(reviewer_index.status, 2);
  EXPECT_NE(reviewer_index.err.find("this role may not"), std::string::npos)
      << reviewer_index.err;
  EXPECT_EQ(Count("SELECT count(*) FROM trc.recording"), "0");
  EXPECT_NE(pgtest::TheServer().Execute(
                "INSERT INTO trc.meta VALUES (7)", database_, "trc_reviewer"),
            "");
  EXPECT_NE(pgtest::TheServer().Execute("DELETE FROM trc.meta", database_,
                                        "trc_reviewer"),
            "");

  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", indexer_, rec}).status, 0);
  const tool::Run found = tool::RunTrc({"search", "--db", reviewer_, "line1 "});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(tool::Lines(found.out).size(), 2u);
  EXPECT_NE(pgtest::TheServer().Execute(
                "UPDATE trc.line SET text = 'x'", database_, "trc_reviewer"),
            "");

  EXPECT_EQ(tool::RunTrc({"search", "--db", indexer_, "line1 "}).status, 2);
  const tool::Run forget =
      tool::RunTrc({"index", "-q", "--db", indexer_, "--forget", files[0]});
  EXPECT_EQ(forget.status, 2);
  EXPECT_NE(forget.err.find("may not"), std::string::npos) << forget.err;
  EXPECT_EQ(tool::RunTrc({"index", "-q", "--db", indexer_, "--prune"}).status,
            2);
  EXPECT_NE(pgtest::TheServer().Execute("UPDATE trc.line SET text = 'x'",
                                        database_, "trc_indexer"),
            "");
  EXPECT_EQ(Count("SELECT count(*) FROM trc.line"), "40");
  // The owner may.
  EXPECT_EQ(tool::RunTrc({"index", "-q", "--db", owner_, "--forget", files[0]})
                .status,
            0);
  EXPECT_EQ(Count("SELECT count(*) FROM trc.line"), "20");
}

// A file that grew is read again and one the ring replaced stays, gone,
// as with SQLite; the indexer needs no more than to add and mark.
TEST_F(PostgresIndexTest, GrownAndReplacedFiles) {
  const std::string rec = scratch_ / "rec";
  const std::string file = MakeRecordings(rec, 1, 10)[0];
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", indexer_, rec}).status, 0);
  test::WriteFile(file, test::ReadFile(file) +
                            RecordBytes("1", "R", "grown line\r\n", "00:30"));
  const tool::Run grown = tool::RunTrc({"index", "--db", indexer_, rec});
  EXPECT_EQ(grown.status, 0) << grown.err;
  EXPECT_NE(grown.err.find("1 of them read again"), std::string::npos)
      << grown.err;
  const tool::Run hits = tool::RunTrc({"search", "--db", reviewer_, "line"});
  EXPECT_EQ(tool::Lines(hits.out).size(), 11u) << hits.out;

  test::WriteFile(file, HeaderLine("ENCRYPT=0", "2024-03-02 09:00:00") +
                            RecordBytes("1", "R", "the ring's next turn\r\n",
                                        "00:01"));
  const tool::Run replaced = tool::RunTrc({"index", "--db", indexer_, rec});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  const tool::Run old = tool::RunTrc({"search", "--db", reviewer_, "file0 line3 "});
  EXPECT_NE(old.out.find("(gone)"), std::string::npos) << old.out;
  EXPECT_EQ(tool::RunTrc({"search", "--db", reviewer_, "next turn"}).status, 0);

  const tool::Run prune =
      tool::RunTrc({"index", "--db", owner_, "--prune"});
  EXPECT_EQ(prune.status, 0) << prune.err;
  EXPECT_NE(prune.err.find("1 recording dropped"), std::string::npos)
      << prune.err;
  EXPECT_EQ(Count("SELECT count(*) FROM trc.recording"), "1");
  EXPECT_EQ(Count("SELECT count(*) FROM trc.line"), "1");
}

// The server stopping in the middle of a run: a clear error, what was
// committed stays, and the next run stores the rest once.
TEST_F(PostgresIndexTest, ServerGoingAwayMidRun) {
  const std::string rec = scratch_ / "rec";
  const int files = 150;
  const int lines = 400;
  MakeRecordings(rec, files, lines);
  const std::string log = scratch_ / "log";
  pgtest::Program indexer({TRC_PATH, "index", "-q", "--db", indexer_, rec},
                          log, log);
  // Until the first files are in.
  for (int i = 0;
       i < 12000 && std::atol(Count("SELECT count(*) FROM trc.recording").c_str()) < 3;
       ++i) {
    test::Pause(10);
  }
  ASSERT_TRUE(pgtest::TheServer().StopNow());
  EXPECT_EQ(indexer.Wait(), 2);
  const std::string said = test::ReadFile(log);
  EXPECT_NE(said.find("the connection to the server was lost"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("the next run goes on"), std::string::npos) << said;
  ASSERT_TRUE(pgtest::TheServer().Start()) << pgtest::TheServer().log();

  const long stored = std::stol(Count("SELECT count(*) FROM trc.recording"));
  EXPECT_LT(stored, files);
  EXPECT_EQ(Count("SELECT count(*) FROM trc.recording WHERE lines <> " +
                  std::to_string(lines)),
            "0");
  const tool::Run again = tool::RunTrc({"index", "--db", indexer_, rec});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find(std::to_string(stored) + " unchanged"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(Count("SELECT count(*) FROM trc.recording"), std::to_string(files));
  EXPECT_EQ(Count("SELECT count(*) FROM trc.line"),
            std::to_string(files * lines));
}

// Records at 00:01, 30:00 and 30:01 after a header of 10:00:00, and a
// modification time no whole hours after the end can be: the last two
// lines, and the line typed then, may be any number of hours later than
// they read. A line typed from 00:01 to 30:00 has the time it began.
std::string WriteRecordingOfUncertainTimes(const std::string& directory) {
  test::MakeDirectory(directory);
  const std::string path = directory + "/GR000000.trc";
  test::WriteFile(path, HeaderLine("ENCRYPT=0", "2026-12-24 10:00:00") +
                            RecordBytes("1", "R", "alpha one\r\n", "00:01") +
                            RecordBytes("1", "S", "ls", "00:01") +
                            RecordBytes("1", "R", "bravo two\r\n", "30:00") +
                            RecordBytes("1", "S", " -l\r", "30:00") +
                            RecordBytes("1", "R", "charlie three\r\n", "30:01") +
                            RecordBytes("1", "S", "pwd\r", "30:01"));
  tool::SetModifiedUtc8(path, "2026-12-24 15:17:00");
  return path;
}

// Both engines mark a time that may lack hours as list does, and keep such
// a line where one of the times it may have falls in --since/--until.
TEST_F(PostgresIndexTest, UncertainTimesStayUncertainOnBothEngines) {
  const std::string path = WriteRecordingOfUncertainTimes(scratch_ / "rec");
  const std::string sqlite = scratch_ / "index.db";
  ASSERT_EQ(
      tool::RunTrc({"index", "-q", "--input", "--db", sqlite, path}).status, 0);
  ASSERT_EQ(
      tool::RunTrc({"index", "-q", "--input", "--db", indexer_, path}).status,
      0);

  const std::string shown =
      path + "  1  2026-12-24 10:00:01 (+1.0 s)  #1  alpha one\n" + path +
      "  1  ??:30:00 (+1800.0 s or later)  #3  bravo two\n" + path +
      "  1  ??:30:01 (+1801.0 s or later)  #5  charlie three\n";
  const struct {
    std::vector<std::string> filters;
    std::string hits;  // the entries found, in order
  } cases[] = {
      {{}, "135"},
      {{"--since", "2026-12-24 11:00"}, "35"},
      // 11:30:00 may be bravo's time; charlie's are 10:30:01, 11:30:01...
      {{"--since", "2026-12-24 11:00", "--until", "2026-12-24 11:30:00"}, "3"},
      {{"--since", "2026-12-24 10:30:01", "--until", "2026-12-24 10:30:01"},
       "5"},
      {{"--until", "2026-12-24 10:29:59"}, "1"},
      {{"--since", "2026-12-24 10:00:02", "--until", "2026-12-24 10:29:59"},
       ""},
  };
  for (const std::string& db : {sqlite, reviewer_}) {
    // Read line by line, through the trigrams, and with a limit.
    const struct {
      std::vector<std::string> args;
      std::string matched;  // the entries it matches
      std::size_t limit;    // of hits; 0: none
    } patterns[] = {{{" "}, "135", 0},
                    {{"--regex", "^[ab]"}, "13", 0},
                    {{"three"}, "5", 0},
                    {{"e", "--limit", "1"}, "15", 1}};
    for (const auto& pattern : patterns) {
      for (const auto& c : cases) {
        std::vector<std::string> args = {"search", "--db", db};
        args.insert(args.end(), pattern.args.begin(), pattern.args.end());
        args.insert(args.end(), c.filters.begin(), c.filters.end());
        std::string trace;
        for (const std::string& arg : args) trace += " '" + arg + "'";
        SCOPED_TRACE(trace);
        const tool::Run run = tool::RunTrc(args);
        std::string expected;
        std::size_t hits = 0;
        for (const std::string& line : tool::Lines(shown)) {
          const char entry = line[line.find("  #") + 3];
          if (c.hits.find(entry) == std::string::npos ||
              pattern.matched.find(entry) == std::string::npos ||
              (pattern.limit > 0 && hits == pattern.limit)) {
            continue;
          }
          ++hits;
          expected += line + "\n";
        }
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.status, expected.empty() ? 1 : 0) << run.err;
      }
    }
    const tool::Run json = tool::RunTrc({"search", "--db", db, "--json", "e"});
    const std::vector<std::string> objects = tool::Lines(json.out);
    ASSERT_EQ(objects.size(), 2u) << json.out;
    EXPECT_NE(objects[0].find("\"time\":\"2026-12-24 10:00:01\",\"seconds\":"
                              "1.0,\"certain\":true,"),
              std::string::npos)
        << objects[0];
    EXPECT_NE(objects[1].find(
                  "\"time\":null,\"seconds\":1801.0,\"certain\":false,"),
              std::string::npos)
        << objects[1];
    EXPECT_EQ(tool::RunTrc({"search", "--db", db, "--input", "ls -l"}).out,
              path + "  1 typed  2026-12-24 10:00:01 (+1.0 s)  #4  ls -l\n");
    EXPECT_EQ(tool::RunTrc({"search", "--db", db, "--input", "ls -l",
                            "--since", "2026-12-24 11:00"})
                  .status,
              1);
    EXPECT_EQ(tool::RunTrc({"search", "--db", db, "--input", "pwd",
                            "--since", "2026-12-24 11:00"})
                  .out,
              path + "  1 typed  ??:30:01 (+1801.0 s or later)  #6  pwd\n");
    // The context of a hit keeps its lines' marks.
    EXPECT_EQ(tool::RunTrc({"search", "--db", db, "alpha", "-C", "2"}).out,
              shown);
  }
  const std::string page = scratch_ / "hits.html";
  ASSERT_EQ(tool::RunTrc({"search", "--db", sqlite, "e", "--html", page})
                .status,
            0);
  const std::string html = test::ReadFile(page);
  EXPECT_NE(html.find("<td>2026-12-24 10:00:01</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>??:30:01 (uncertain)</td>"), std::string::npos)
      << html;
}

// --init makes and upgrades the schema and refuses a newer one; a database
// without it is said to need it; a password in --db is refused.
TEST_F(PostgresIndexTest, SchemaAndConnections) {
  const std::string rec = scratch_ / "rec";
  MakeRecordings(rec, 1, 5);
  ASSERT_EQ(pgtest::TheServer().Execute("CREATE DATABASE bare" + database_ +
                                            " OWNER trc_owner",
                                        "postgres"),
            "");
  const std::string bare =
      pgtest::TheServer().Connection("bare" + database_, "trc_owner");
  for (const char* command : {"index", "search"}) {
    const tool::Run run = tool::RunTrc({command, "--db", bare, "word"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("holds no index of trc: make it with trc index"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(Count("SELECT count(*) FROM pg_namespace WHERE nspname = 'trc'"),
            "1");

  ASSERT_EQ(pgtest::TheServer().Execute("UPDATE trc.meta SET version = 99",
                                        database_, "trc_owner"),
            "");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"index", "--db", owner_, "--init"},
           {"index", "--db", indexer_, rec},
           {"search", "--db", reviewer_, "word"}}) {
    const tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("has schema 99, newer than this trc reads"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(Count("SELECT version FROM trc.meta"), "99");

  // Schema 1, whose lines do not say whether their time is certain: refused
  // with the command that upgrades it, which keeps them as uncertain.
  ASSERT_EQ(pgtest::TheServer().Execute(
                "UPDATE trc.meta SET version = 3", database_, "trc_owner"),
            "");
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", indexer_, rec}).status, 0);
  ASSERT_EQ(pgtest::TheServer().Execute(
                "ALTER TABLE trc.line DROP COLUMN certain, DROP COLUMN steps,"
                " DROP COLUMN last_time; UPDATE trc.meta SET version = 1",
                database_, "trc_owner"),
            "");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"index", "--db", indexer_, rec},
           {"search", "--db", reviewer_, "word"}}) {
    const tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("has schema 1, older than this trc's (3): upgrade "
                           "it with trc index --db '"),
              std::string::npos)
        << run.err;
  }
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", owner_, "--init"}).status, 0);
  EXPECT_EQ(Count("SELECT version FROM trc.meta"), "3");
  const tool::Run upgraded =
      tool::RunTrc({"search", "--db", reviewer_, "--json", "line0 "});
  EXPECT_NE(upgraded.out.find("\"time\":null,\"seconds\":2.0,"
                              "\"certain\":false,"),
            std::string::npos)
      << upgraded.out;
  // At 08:00:00 or whole hours later.
  EXPECT_EQ(tool::RunTrc({"search", "--db", reviewer_, "line0 ", "--since",
                          "2024-03-01 09:30", "--until", "2024-03-01 10:00"})
                .out,
            tool::RunTrc({"search", "--db", reviewer_, "line0 "}).out);

  for (const std::string& db :
       {indexer_ + " password=secret",
        std::string("postgresql://trc_indexer:secret@localhost/x")}) {
    const tool::Run run = tool::RunTrc({"index", "--db", db, rec});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("holds a password"), std::string::npos) << run.err;
  }
  const tool::Run away = tool::RunTrc(
      {"search", "--db", "host=/nonexistent dbname=x user=y", "word"});
  EXPECT_EQ(away.status, 2);
  EXPECT_NE(away.err.find("cannot connect to the index at"), std::string::npos)
      << away.err;
}

// An index of schema 2 on a server, whose lines lack their steps: refused
// until --init upgrades it, which marks its recordings to be read again;
// the next trc index reads the unchanged file, and its hit is then at its
// moment.
TEST_F(PostgresIndexTest, AnIndexOfSchemaTwoIsUpgradedAndReadAgain) {
  const std::string rec = scratch_ / "rec";
  test::MakeDirectory(rec);
  test::WriteFile(rec + "/GR001000.trc",
                  HeaderLine() + RecordBytes("1", "R", "$ ", "59:59") +
                      RecordBytes("1", "R", "rm -rf /srv/x", "00:04") +
                      RecordBytes("1", "R", "\r\n", "00:05"));
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", indexer_, rec}).status, 0);
  ASSERT_EQ(pgtest::TheServer().Execute(
                "ALTER TABLE trc.line DROP COLUMN steps,"
                " DROP COLUMN last_time; UPDATE trc.meta SET version = 2",
                database_, "trc_owner"),
            "");
  const tool::Run refused =
      tool::RunTrc({"search", "--db", reviewer_, "rm -rf"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("has schema 2, older than this trc's (3): "
                             "upgrade it with trc index --db '"),
            std::string::npos)
      << refused.err;
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", owner_, "--init"}).status, 0);
  const std::string hit = rec + "/GR001000.trc  1  2024-03-01 ";
  EXPECT_EQ(tool::RunTrc({"search", "--db", reviewer_, "rm -rf"}).out,
            hit + "07:59:59 (+1.0 s)  #2  $ rm -rf /srv/x\n");
  const tool::Run again = tool::RunTrc({"index", "--db", indexer_, rec});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("1 recording indexed (1 line"), std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("1 of them read again"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(tool::RunTrc({"search", "--db", reviewer_, "rm -rf"}).out,
            hit + "08:00:04 (+6.0 s)  #2  $ rm -rf /srv/x\n");
}

// The moments of hits and search in NFC, as with a SQLite file
// (line_moment_test.cpp).
TEST_F(PostgresIndexTest, HitsAtTheirMomentsAndTextInNfc) {
  std::string error;
  std::unique_ptr<trc::IndexDatabase> database =
      trc::OpenPostgresIndex(owner_, trc::IndexOpen::kChange, &error);
  ASSERT_TRUE(database) << error;
  moments::CheckMomentsOn(database.get(), "/rec/GR000001.trc");
}

}  // namespace
