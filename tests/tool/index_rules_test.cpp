// The rules of trc index and trc search at their bounds, each on both sides
// and beside the nearest wrong rule: --limit with typed lines and case
// folding, a file that changed under a modification time put back, one
// path given twice, a recording gone on every later run, --file globs with
// % and _ in the names, --since/--until at a line's own time and around
// the hours an uncertain time may lack, and % _ \ in plain patterns. Built
// into the SQLite tests on a file, and into the server's tests on a
// PostgreSQL server of their own (TRC_PG_BINDIR): each rule on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "support/test_support.h"
#include "tool_test_support.h"

#ifdef TRC_PG_BINDIR
#include "postgres_server.h"
#define INDEX_RULES IndexRulesOnServer
#else
#include <sqlite3.h>
#define INDEX_RULES IndexRulesOnSqlite
#endif

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

std::string Joined(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    joined += (joined.empty() ? "" : ",") + part;
  }
  return joined;
}

// The entries (#N) of the hits a search printed, in order, comma-separated.
std::string Entries(const std::string& out) {
  static const std::regex kEntry("  #([0-9]+)  ");
  std::vector<std::string> entries;
  for (const std::string& line : tool::Lines(out)) {
    std::smatch match;
    if (std::regex_search(line, match, kEntry)) entries.push_back(match[1]);
  }
  return Joined(entries);
}

// The text after "trc index: " of the summary, up to ", in".
std::string Summary(const tool::Run& run) {
  const std::string mark = "trc index: ";
  const std::size_t at = run.err.rfind(mark);
  if (at == std::string::npos) return run.err;
  const std::size_t end = run.err.find(", in ", at);
  return run.err.substr(at + mark.size(), end - at - mark.size());
}

#ifdef TRC_PG_BINDIR
int database_count = 0;
#endif

class INDEX_RULES : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef TRC_PG_BINDIR
    pgtest::Server& server = pgtest::TheServer();
    ASSERT_TRUE(server.ok()) << server.log();
    ASSERT_EQ(server.Execute(
                  "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles"
                  " WHERE rolname = 'trc_owner') THEN"
                  " CREATE ROLE trc_owner LOGIN PASSWORD '" +
                      std::string(pgtest::kPassword) + "'; END IF; END $$",
                  "postgres"),
              "");
    database_ = "rules" + std::to_string(++database_count);
    ASSERT_EQ(server.Execute("CREATE DATABASE " + database_ +
                                 " OWNER trc_owner ENCODING 'UTF8'",
                             "postgres"),
              "");
    db_ = server.Connection(database_, "trc_owner");
    const tool::Run init = tool::RunTrc({"index", "--db", db_, "--init"});
    ASSERT_EQ(init.status, 0) << init.err;
#else
    db_ = scratch_ / "index.db";
#endif
    rec_ = scratch_ / "rec";
    test::MakeDirectory(rec_);
  }

  tool::Run Index(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"index", "--db", db_};
    args.insert(args.end(), more.begin(), more.end());
    return tool::RunTrc(args);
  }
  tool::Run Search(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"search", "--db", db_};
    args.insert(args.end(), more.begin(), more.end());
    return tool::RunTrc(args);
  }
  // Runs an UPDATE of the index's table (recording or line) behind trc's
  // back, as another tool or an older trc would have written it.
  void Update(const std::string& table, const std::string& set) {
#ifdef TRC_PG_BINDIR
    ASSERT_EQ(pgtest::TheServer().Execute(
                  "UPDATE trc." + table + " SET " + set, database_,
                  "trc_owner"),
              "");
#else
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, ("UPDATE " + table + " SET " + set).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
#endif
  }
  // Every line's time taken as uncertain, as an index of the schema before
  // times said so holds them (certain is null).
  void ForgetCertainty() { Update("line", "certain = NULL"); }

  test::ScratchDirectory scratch_;
  std::string db_, rec_;
#ifdef TRC_PG_BINDIR
  std::string database_;
#endif
};

// The modification time of path, in nanoseconds, and set back.
struct timespec ModifiedOf(const std::string& path) {
  struct stat facts = {};
  EXPECT_EQ(stat(path.c_str(), &facts), 0) << path;
  return facts.st_mtim;
}
void SetModified(const std::string& path, const struct timespec& when) {
  const struct timespec both[2] = {when, when};
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), both, 0), 0) << path;
}

// A recording of one tag, its lines "NAME line I".
std::string LinesRecording(const std::string& name, int lines,
                           const std::string& time = "2026-12-24 10:00:00") {
  std::string bytes = HeaderLine("ENCRYPT=0", time);
  for (int i = 0; i < lines; ++i) {
    char second[8];
    std::snprintf(second, sizeof second, "00:%02d", i + 1);
    bytes += RecordBytes("1", "R", name + " line " + std::to_string(i) + "\r\n",
                         second);
  }
  return bytes;
}

// ---- --limit -------------------------------------------------------------

// Screen lines and typed lines (--input) of every case of "alpha", one a
// second from 10:00:01, each line its own entry.
std::string CasesRecording() {
  return HeaderLine("ENCRYPT=0", "2026-12-24 10:00:00") +
         RecordBytes("1", "R", "Alpha one\r\n", "00:01") +      // #1
         RecordBytes("1", "S", "alpha typed\r", "00:02") +      // #2 typed
         RecordBytes("1", "R", "ALPHA two\r\n", "00:03") +      // #3
         RecordBytes("1", "R", "alpha three\r\n", "00:04") +    // #4
         RecordBytes("1", "S", "ALPHA typed again\r", "00:05") +  // #5 typed
         RecordBytes("1", "R", "AlPhA four\r\n", "00:06") +     // #6
         RecordBytes("1", "R", "alpha five\r\n", "00:07") +     // #7
         RecordBytes("1", "R", "beta six\r\n", "00:08");        // #8
}

// --limit N: the first N hits in time order, typed lines among them with
// --input, every case of the word with -i, whether the pattern is found
// through the index, line by line or as a regular expression; a limit at,
// below and above the hits there are.
TEST_F(INDEX_RULES, LimitGivesTheFirstHitsInTimeOrderWithInputAndCase) {
  const std::string path = rec_ + "/GR000000.trc";
  test::WriteFile(path, CasesRecording());
  const tool::Run indexed = Index({"-q", "--input", path});
  ASSERT_EQ(indexed.status, 0) << indexed.err;
  const struct {
    std::vector<std::string> args;
    std::string entries;  // all the hits, without a limit
  } patterns[] = {
      {{"alpha"}, "4,7"},
      {{"-i", "alpha"}, "1,3,4,6,7"},
      {{"--input", "alpha"}, "2,4,7"},
      {{"--input", "-i", "alpha"}, "1,2,3,4,5,6,7"},
      {{"-i", "ALPHA"}, "1,3,4,6,7"},
      {{"lp"}, "1,4,7"},
      {{"-i", "lP"}, "1,3,4,6,7"},
      {{"--input", "-i", "lp"}, "1,2,3,4,5,6,7"},
      {{"--regex", "^[Aa]lpha"}, "1,4,7"},
      {{"--regex", "--input", "^[Aa]lpha"}, "1,2,4,7"},
      {{"--regex", "-i", "--input", "^ALPHA"}, "1,2,3,4,5,6,7"},
  };
  for (const auto& pattern : patterns) {
    const std::vector<std::string> all = [&] {
      std::vector<std::string> split;
      std::size_t from = 0;
      for (std::size_t comma; (comma = pattern.entries.find(',', from)) !=
                              std::string::npos;
           from = comma + 1) {
        split.push_back(pattern.entries.substr(from, comma - from));
      }
      split.push_back(pattern.entries.substr(from));
      return split;
    }();
    for (std::size_t limit = 0; limit <= all.size() + 1; ++limit) {
      std::vector<std::string> args = pattern.args;
      if (limit > 0) {
        args.push_back("--limit");
        args.push_back(std::to_string(limit));
      }
      SCOPED_TRACE(Joined(args));
      const tool::Run run = Search(args);
      EXPECT_EQ(run.status, 0) << run.err;
      const std::vector<std::string> first(
          all.begin(),
          all.begin() + (limit == 0 || limit > all.size() ? all.size() : limit));
      EXPECT_EQ(Entries(run.out), Joined(first)) << run.out;
      // -c and -l count the hits the limit leaves.
      args.push_back("-c");
      EXPECT_EQ(Search(args).out,
                path + "  " + std::to_string(first.size()) + "\n");
    }
  }
  // The limit counts hits, not the lines of their context.
  const tool::Run context = Search({"-i", "alpha", "--limit", "1", "-C", "1"});
  EXPECT_EQ(Entries(context.out), "1,3") << context.out;
  EXPECT_EQ(context.out.find("--"), std::string::npos) << context.out;
  // The hit lines themselves, typed ones marked so.
  EXPECT_EQ(Search({"--input", "alpha", "--limit", "2"}).out,
            path + "  1 typed  2026-12-24 10:00:02 (+2.0 s)  #2  alpha typed\n" +
                path + "  1  2026-12-24 10:00:04 (+4.0 s)  #4  alpha three\n");
  // No hit at all within the limit's reach is status 1.
  EXPECT_EQ(Search({"gamma", "--limit", "1"}).status, 1);
  // A limit is a number from 1 on.
  tool::ExpectWrongUsage({{"search", "--db", db_, "alpha", "--limit", "0"},
                          {"search", "--db", db_, "alpha", "--limit", "-1"},
                          {"search", "--db", db_, "alpha", "--limit", "x"},
                          {"search", "--db", db_, "alpha", "--limit", "1.5"}});
}

// Hits come in time order across recordings, whatever order they were
// indexed in: a limit takes the earliest, -l names the files by their
// first hit.
TEST_F(INDEX_RULES, HitsComeInTimeOrderAcrossRecordings) {
  const std::string later = rec_ + "/GR001000.trc";
  const std::string earlier = rec_ + "/GR002000.trc";
  test::WriteFile(later, LinesRecording("later", 2, "2026-12-24 11:00:00"));
  test::WriteFile(earlier, LinesRecording("earlier", 2));
  ASSERT_EQ(Index({"-q", later}).status, 0);
  ASSERT_EQ(Index({"-q", earlier}).status, 0);
  for (const char* pattern : {"line", "e"}) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(Search({pattern}).out,
              earlier + "  1  2026-12-24 10:00:01 (+1.0 s)  #1  earlier line 0\n" +
                  earlier +
                  "  1  2026-12-24 10:00:02 (+2.0 s)  #2  earlier line 1\n" +
                  later + "  1  2026-12-24 11:00:01 (+1.0 s)  #1  later line 0\n" +
                  later + "  1  2026-12-24 11:00:02 (+2.0 s)  #2  later line 1\n");
    EXPECT_EQ(Search({pattern, "--limit", "1"}).out,
              earlier + "  1  2026-12-24 10:00:01 (+1.0 s)  #1  earlier line 0\n");
    EXPECT_EQ(Search({pattern, "-l"}).out, earlier + "\n" + later + "\n");
    EXPECT_EQ(Search({pattern, "-l", "--limit", "2"}).out, earlier + "\n");
    EXPECT_EQ(Search({"--regex", pattern, "--limit", "3"}).out,
              earlier + "  1  2026-12-24 10:00:01 (+1.0 s)  #1  earlier line 0\n" +
                  earlier +
                  "  1  2026-12-24 10:00:02 (+2.0 s)  #2  earlier line 1\n" +
                  later + "  1  2026-12-24 11:00:01 (+1.0 s)  #1  later line 0\n");
  }
}

// A limit over more lines than a search reads in time order before it goes
// through the index (50,000): a hit among those first lines and the rest
// after them still give the first hits, with and without -i and --input.
TEST_F(INDEX_RULES, LimitPastTheFirstLinesReadInTimeOrder) {
  std::string bytes = HeaderLine("ENCRYPT=0", "2026-12-24 10:00:00");
  bytes += RecordBytes("1", "R", "Needle first\r\n", "00:00");
  for (int r = 1; r <= 101; ++r) {
    std::string lines;
    for (int i = 0; i < 500; ++i) {
      lines += "fill " + std::to_string(r) + " " + std::to_string(i) + "\r\n";
    }
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", r / 60, r % 60);
    bytes += RecordBytes("1", "R", lines, time);
  }
  bytes += RecordBytes("1", "S", "needle typed\r", "01:50");    // #103
  bytes += RecordBytes("1", "R", "needle later\r\n", "01:51");  // #104
  bytes += RecordBytes("1", "R", "NEEDLE last\r\n", "01:52");   // #105
  const std::string path = rec_ + "/GR000000.trc";
  test::WriteFile(path, bytes);
  const tool::Run indexed = Index({"-q", "--input", path});
  ASSERT_EQ(indexed.status, 0) << indexed.err;
  const struct {
    std::vector<std::string> args;
    std::string entries;
  } cases[] = {
      {{"needle", "--limit", "1"}, "104"},
      {{"needle", "--limit", "2"}, "104"},
      {{"-i", "needle", "--limit", "1"}, "1"},
      {{"-i", "needle", "--limit", "2"}, "1,104"},
      {{"-i", "needle", "--limit", "3"}, "1,104,105"},
      {{"-i", "--input", "needle", "--limit", "2"}, "1,103"},
      {{"-i", "--input", "needle", "--limit", "9"}, "1,103,104,105"},
      {{"-i", "ne", "--limit", "2"}, "1,104"},
      {{"-i", "needle", "--limit", "2", "--since", "2026-12-24 10:00:01"},
       "104,105"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const tool::Run run = Search(c.args);
    EXPECT_EQ(Entries(run.out), c.entries) << run.out;
  }
}

// ---- Files that changed ----------------------------------------------------

// A file is unchanged while it is the same file (device and number) of the
// same size and modification time; one that changed in any of them is
// read again, and then told by the bytes it began with whether it grew
// (its lines replaced) or is another recording (the old one kept, gone).
// The modification time is put back in every case but one, so that only
// what else changed tells.
TEST_F(INDEX_RULES, AChangeIsSeenUnderAModificationTimePutBack) {
  const std::string path = rec_ + "/GR000000.trc";
  const std::string before = LinesRecording("old", 3);
  const struct {
    const char* name;
    std::string after;
    bool new_file;       // written to another file moved over the path
    bool touched;        // the modification time left a second later
    std::string summary;
    bool old_kept_gone;  // the old lines still found, marked gone
  } cases[] = {
      {"grown", before + RecordBytes("1", "R", "new line\r\n", "00:09"),
       false, false,
       "1 recording indexed (4 lines), 1 of them read again", false},
      {"same size, other bytes", LinesRecording("new", 3), false, false,
       "0 recordings indexed (0 lines), 1 unchanged", false},
      {"the same bytes, touched", before, false, true,
       "1 recording indexed (3 lines), 1 of them read again", false},
      {"the same bytes in another file", before, true, false,
       "1 recording indexed (3 lines), 1 of them read again", false},
      {"grown from other first bytes",
       LinesRecording("new", 4, "2026-12-24 11:00:00"), false, false,
       "1 recording indexed (4 lines), 1 replaced by another file (the old "
       "lines kept, marked gone)",
       true},
      {"shorter, its first bytes the same", LinesRecording("old", 2), false,
       false,
       "1 recording indexed (2 lines), 1 replaced by another file (the old "
       "lines kept, marked gone)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(path, before);
    ASSERT_EQ(Index({"-q", path}).status, 0);
    const struct timespec modified = ModifiedOf(path);
    if (c.new_file) {
      test::WriteFile(path + ".new", c.after);
      ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    } else {
      test::WriteFile(path, c.after);
    }
    struct timespec now = modified;
    if (c.touched) ++now.tv_sec;
    SetModified(path, now);
    const tool::Run again = Index({path});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Summary(again), c.summary) << again.err;
    // The old first line: kept, marked gone, beside the one read again.
    const bool unchanged = c.summary.compare(0, 12, "0 recordings") == 0;
    const std::string first_line =
        "  1  2026-12-24 10:00:01 (+1.0 s)  #1  old line 0\n";
    EXPECT_EQ(Search({"old line 0"}).out,
              (c.old_kept_gone ? path + " (gone)" + first_line : "") +
                  (unchanged || c.after.find("old line 0") != std::string::npos
                       ? path + first_line
                       : ""));
    // The lines now present, one a record (the old ones while unchanged).
    const long records = std::count(c.after.begin(), c.after.end(), '\xFE');
    EXPECT_EQ(Search({"--file", path, "-c", "line"}).out,
              (c.old_kept_gone ? path + " (gone)  3\n" : "") + path + "  " +
                  std::to_string(records) + "\n");
    ASSERT_EQ(Index({"-q", "--forget", path}).status, 0);
  }
}

// The first 64 KiB tell a grown file from another: a byte changed at the
// last of them is another recording, one just past them the same file
// grown, its lines read again.
TEST_F(INDEX_RULES, TheFirstSixtyFourKibTellAnotherRecording) {
  std::string bytes = HeaderLine("ENCRYPT=0", "2026-12-24 10:00:00");
  for (int r = 0; r < 12; ++r) {
    std::string lines;
    for (int i = 0; i < 80; ++i) lines += "k" + std::string(70, 'a') + "\r\n";
    char second[8];
    std::snprintf(second, sizeof second, "00:%02d", r + 1);
    bytes += RecordBytes("1", "R", lines, second);
  }
  ASSERT_GT(bytes.size(), 65536u + 1000u);
  const struct {
    std::size_t offset;
    bool another;
  } cases[] = {{65535, true}, {65536, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    ASSERT_EQ(bytes[c.offset], 'a');
    const std::string path = rec_ + "/GR00000" + std::to_string(c.another) +
                             ".trc";
    test::WriteFile(path, bytes);
    ASSERT_EQ(Index({"-q", path}).status, 0);
    std::string changed = bytes;
    changed[c.offset] = 'b';
    changed += RecordBytes("1", "R", "grown\r\n", "00:20");
    test::WriteFile(path, changed);
    const tool::Run again = Index({path});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Summary(again),
              c.another ? "1 recording indexed (961 lines), 1 replaced by "
                          "another file (the old lines kept, marked gone)"
                        : "1 recording indexed (961 lines), 1 of them read "
                          "again")
        << again.err;
    EXPECT_EQ(Search({"--file", path, "-c", "grown"}).out, path + "  1\n");
    EXPECT_EQ(Search({"--file", path, "-c", "b"}).out, path + "  1\n");
    EXPECT_EQ(Search({"--file", path, "-l", "kaaa"}).out,
              c.another ? path + " (gone)\n" + path + "\n" : path + "\n");
  }
}

// ---- One path twice, and recordings gone ------------------------------------

// A recording named twice on one command line, by the same or another
// path, or found again below a directory given, is indexed once and
// counted once, with -j 1 and -j 4.
TEST_F(INDEX_RULES, APathGivenTwiceIsIndexedAndCountedOnce) {
  const std::string path = rec_ + "/GR000000.trc";
  test::WriteFile(path, LinesRecording("once", 2));
  const std::string relative = "rec/GR000000.trc";
  const std::vector<std::vector<std::string>> cases = {
      {path, path},
      {relative, path},
      {relative, "./" + relative},
      {rec_ + "/../rec/GR000000.trc", path},
      {rec_, rec_},
      {rec_, rec_ + "/."},
      {path, rec_},
      {rec_, path},
  };
  for (const char* jobs : {"1", "4"}) {
    for (const auto& operands : cases) {
      SCOPED_TRACE(std::string(jobs) + " " + Joined(operands));
      std::vector<std::string> args = {"index", "--db", db_, "-j", jobs};
      args.insert(args.end(), operands.begin(), operands.end());
      tool::Run run = tool::RunTrc(args, scratch_.path());
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Summary(run), "1 recording indexed (2 lines)") << run.err;
      EXPECT_EQ(tool::Lines(Index({"--list"}).out).size(), 1u);
      EXPECT_EQ(Search({"once line"}).out,
                path + "  1  2026-12-24 10:00:01 (+1.0 s)  #1  once line 0\n" +
                    path + "  1  2026-12-24 10:00:02 (+2.0 s)  #2  once line 1\n");
      run = tool::RunTrc(args, scratch_.path());
      EXPECT_EQ(Summary(run), "0 recordings indexed (0 lines), 1 unchanged")
          << run.err;
      ASSERT_EQ(Index({"-q", "--forget", path}).status, 0);
    }
  }
  // Gone, and named twice: said once, counted once.
  ASSERT_EQ(Index({"-q", path}).status, 0);
  test::RemoveTree(path);
  const tool::Run gone =
      tool::RunTrc({"index", "--db", db_, relative, path}, scratch_.path());
  EXPECT_EQ(gone.status, 2);
  EXPECT_EQ(gone.err,
            "trc index: cannot open 'rec/GR000000.trc': No such file or "
            "directory\n"
            "trc index: 0 recordings indexed (0 lines), 1 gone, 1 not "
            "readable" +
                gone.err.substr(gone.err.find(", in ")))
      << gone.err;
}

// A recording indexed and then removed counts as gone on every later run,
// whether it is named or found below a directory given, its lines marked
// gone, until --prune drops them; one that comes back is indexed anew, as
// a recording of its own beside the gone ones.
TEST_F(INDEX_RULES, AGoneRecordingCountsGoneOnEveryLaterRun) {
  const std::string kept = rec_ + "/GR001000.trc";
  const std::string path = rec_ + "/GR000000.trc";
  test::WriteFile(kept, LinesRecording("kept", 1));
  const struct {
    const char* name;
    std::vector<std::string> operands;
    std::string summary;  // after it went
    int status;
  } cases[] = {
      {"below a directory", {rec_}, "0 recordings indexed (0 lines), 1 unchanged, 1 gone", 0},
      {"named", {path}, "0 recordings indexed (0 lines), 1 gone, 1 not readable", 2},
      {"named and below a directory", {path, rec_},
       "0 recordings indexed (0 lines), 1 unchanged, 1 gone, 1 not readable", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(path, LinesRecording("went", 2));
    tool::Run run = Index(c.operands);
    ASSERT_EQ(run.status, 0) << run.err;
    // Indexed twice over: the newest present, the older gone by the ring.
    test::WriteFile(path, LinesRecording("went", 1, "2026-12-24 11:00:00"));
    ASSERT_EQ(Index({"-q", path}).status, 0);
    test::RemoveTree(path);
    for (int later = 1; later <= 3; ++later) {
      SCOPED_TRACE(later);
      run = Index(c.operands);
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_EQ(Summary(run), c.summary) << run.err;
      const tool::Run went = Search({"-c", "went line"});
      EXPECT_EQ(went.out, path + " (gone)  3\n") << went.out;
      EXPECT_EQ(Search({"-c", "kept line"}).out, kept + "  1\n");
    }
    // Back with the same bytes: a recording of its own, the gone ones kept.
    test::WriteFile(path, LinesRecording("went", 1, "2026-12-24 11:00:00"));
    run = Index(c.operands);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Summary(run),
              c.operands.size() == 1 && c.operands[0] == path
                  ? "1 recording indexed (1 lines)"
                  : "1 recording indexed (1 lines), 1 unchanged")
        << run.err;
    EXPECT_EQ(Search({"-c", "went line"}).out,
              path + " (gone)  3\n" + path + "  1\n");
    test::RemoveTree(path);
    ASSERT_EQ(Index({"-q", path}).status, 2);
    ASSERT_EQ(Index({"-q", "--prune"}).status, 0);
    run = Index(c.operands);
    EXPECT_EQ(Summary(run).find("gone"), std::string::npos) << run.err;
    EXPECT_EQ(Search({"went line"}).status, 1);
    // Back again: indexed anew, and nothing gone.
    test::WriteFile(path, LinesRecording("went", 2));
    run = Index(c.operands);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Summary(run).compare(0, 29, "1 recording indexed (2 lines)"), 0)
        << run.err;
    EXPECT_EQ(Summary(run).find("gone"), std::string::npos) << run.err;
    ASSERT_EQ(Index({"-q", "--forget", path}).status, 0);
  }
}

// A run marks gone only what it was given: not the recordings of a
// directory beside the one given whose name begins the same, nor those
// another host indexed.
TEST_F(INDEX_RULES, ARunMarksGoneOnlyBelowTheDirectoriesItIsGiven) {
  const std::string beside = rec_ + "2";
  test::MakeDirectory(beside);
  test::WriteFile(rec_ + "/GR000000.trc", LinesRecording("here", 1));
  test::WriteFile(beside + "/GR000000.trc", LinesRecording("beside", 1));
  const std::string elsewhere = rec_ + "/GR005000.trc";
  test::WriteFile(elsewhere, LinesRecording("elsewhere", 1));
  ASSERT_EQ(Index({"-q", rec_, beside}).status, 0);
  Update("recording", "host = 'another-host' WHERE path = '" + elsewhere + "'");
  test::RemoveTree(beside + "/GR000000.trc");
  test::RemoveTree(elsewhere);
  const tool::Run run = Index({rec_});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Summary(run), "0 recordings indexed (0 lines), 1 unchanged")
      << run.err;
  EXPECT_EQ(Search({"-l", "beside line"}).out, beside + "/GR000000.trc\n");
  EXPECT_EQ(Search({"-l", "elsewhere line"}).out, elsewhere + "\n");
  const tool::Run there = Index({beside});
  EXPECT_EQ(Summary(there), "0 recordings indexed (0 lines), 1 gone")
      << there.err;
  EXPECT_EQ(Search({"-l", "beside"}).out,
            beside + "/GR000000.trc (gone)\n");
}

// ---- --file ------------------------------------------------------------------

// --file is a shell pattern of the whole path: * ? [...] [^...] are its
// own, and every other character, % _ . + \ among them, stands for itself,
// case and all.
TEST_F(INDEX_RULES, FileGlobsTakePercentAndUnderscoreLiterally) {
  const std::vector<std::string> names = {"ab",  "a_b", "axb", "a%b", "axxb",
                                          "a.b", "a+b", "aab", "Axb"};
  for (const std::string& name : names) {
    test::MakeDirectory(rec_ + "/" + name);
    test::WriteFile(rec_ + "/" + name + "/GR000000.trc",
                    LinesRecording("glob", 1));
  }
  ASSERT_EQ(Index({"-q", rec_}).status, 0);
  const struct {
    std::string glob;
    std::string matched;  // the names, in the order of `names`
  } cases[] = {
      {"*/a_b/*", "a_b"},
      {"*/a%b/*", "a%b"},
      {"*/a?b/*", "a_b,axb,a%b,a.b,a+b,aab"},
      {"*/a*b/*", "ab,a_b,axb,a%b,axxb,a.b,a+b,aab"},
      {"*/a[_%]b/*", "a_b,a%b"},
      {"*/a[^_%]b/*", "axb,a.b,a+b,aab"},
      {"*/a[x]b/*", "axb"},
      {"*/a[a-x]b/*", "axb,aab"},
      {"*/a.b/*", "a.b"},
      {"*/a+b/*", "a+b"},
      {"*/A?b/*", "Axb"},
      {"*/a%/*", ""},
      {"*/a_/*", ""},
      {"*/a_b", ""},
      {"a_b/*", ""},
      {rec_ + "/a_b/GR000000.trc", "a_b"},
      {rec_ + "/a_b/GR000000.tr", ""},
      {rec_ + "/a%b/GR000000.trc", "a%b"},
      {"*/a__b/*", ""},
      {"%", ""},
      {"*", "ab,a_b,axb,a%b,axxb,a.b,a+b,aab,Axb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.glob);
    const tool::Run run = Search({"glob line", "--file", c.glob, "-l"});
    std::set<std::string> found;
    for (const std::string& line : tool::Lines(run.out)) found.insert(line);
    std::vector<std::string> expected;
    for (const std::string& name : names) {
      const std::string file = rec_ + "/" + name + "/GR000000.trc";
      if (found.erase(file) != 0) expected.push_back(name);
    }
    EXPECT_EQ(Joined(expected), c.matched) << run.out;
    EXPECT_TRUE(found.empty()) << run.out;
    EXPECT_EQ(run.status, c.matched.empty() ? 1 : 0) << run.err;
  }
}

// ---- --since and --until -----------------------------------------------------

// Lines at 10:00:01, :02, :03, :59.5 and 10:01:00 (certain): a bound at a
// line's own time keeps it, on either side; a day or a minute given to
// --until means its end, to --since its start.
TEST_F(INDEX_RULES, SinceAndUntilKeepALineAtTheBound) {
  const std::string path = rec_ + "/GR000000.trc";
  test::WriteFile(path, HeaderLine("ENCRYPT=0", "2026-12-24 10:00:00") +
                            RecordBytes("1", "R", "tick 1\r\n", "00:01") +
                            RecordBytes("1", "R", "tick 2\r\n", "00:02") +
                            RecordBytes("1", "R", "tick 3\r\n", "00:03") +
                            RecordBytes("~TF", "R",
                                        "TRC-SESSION time=2026-12-24T02:00:"
                                        "59.500Z\n",
                                        "00:59") +
                            RecordBytes("1", "R", "tick 4\r\n", "00:59") +
                            RecordBytes("1", "R", "tick 5\r\n", "01:00"));
  ASSERT_EQ(Index({"-q", path}).status, 0);
  // 2026-12-24 10:00:02 at UTC+8.
  const long two = 1798077602;
  const struct {
    std::vector<std::string> filters;
    std::string entries;
  } cases[] = {
      {{}, "1,2,3,4,5"},
      {{"--since", "2026-12-24 10:00:02"}, "2,3,4,5"},
      {{"--since", "2026-12-24 10:00:03"}, "3,4,5"},
      {{"--since", "2026-12-24T10:00:02"}, "2,3,4,5"},
      {{"--since", "@" + std::to_string(two)}, "2,3,4,5"},
      {{"--since", "@" + std::to_string(two) + ".5"}, "3,4,5"},
      {{"--since", "@" + std::to_string(two - 1) + ".5"}, "2,3,4,5"},
      {{"--until", "2026-12-24 10:00:02"}, "1,2"},
      {{"--until", "2026-12-24 10:00:01"}, "1"},
      {{"--until", "@" + std::to_string(two)}, "1,2"},
      {{"--until", "@" + std::to_string(two) + ".5"}, "1,2"},
      {{"--until", "@" + std::to_string(two - 1) + ".5"}, "1"},
      {{"--since", "2026-12-24 10:00:02", "--until", "2026-12-24 10:00:02"},
       "2"},
      {{"--since", "2026-12-24 10:00:03", "--until", "2026-12-24 10:00:02"},
       ""},
      {{"--until", "2026-12-24 10:00"}, "1,2,3,4"},
      {{"--until", "@1798077659.5"}, "1,2,3,4"},
      {{"--until", "@1798077659.499"}, "1,2,3"},
      {{"--since", "@1798077659.5"}, "4,5"},
      {{"--since", "@1798077659.501"}, "5"},
      {{"--until", "2026-12-24 10:01"}, "1,2,3,4,5"},
      {{"--since", "2026-12-24 10:01"}, "5"},
      {{"--since", "2026-12-24 10:00"}, "1,2,3,4,5"},
      {{"--until", "2026-12-24 09:59"}, ""},
      {{"--until", "2026-12-24"}, "1,2,3,4,5"},
      {{"--until", "2026-12-23"}, ""},
      {{"--since", "2026-12-24"}, "1,2,3,4,5"},
      {{"--since", "2026-12-25"}, ""},
      {{"--since", "2026-12-24 10:00:59", "--until", "2026-12-24 10:01:00"},
       "4,5"},
  };
  for (const char* pattern : {"tick", "k"}) {
    for (const auto& c : cases) {
      std::vector<std::string> args = {pattern};
      args.insert(args.end(), c.filters.begin(), c.filters.end());
      SCOPED_TRACE(Joined(args));
      const tool::Run run = Search(args);
      EXPECT_EQ(Entries(run.out), c.entries) << run.out;
      EXPECT_EQ(run.status, c.entries.empty() ? 1 : 0) << run.err;
      args.push_back("--limit");
      args.push_back("2");
      EXPECT_EQ(Entries(Search(args).out), c.entries.substr(0, 3));
    }
  }
  tool::ExpectWrongUsage({
      {"search", "--db", db_, "tick", "--since", "2026-12-24 24:00"},
      {"search", "--db", db_, "tick", "--since", "2026-12-24 10:60"},
      {"search", "--db", db_, "tick", "--since", "2026-12-24 10:00:60"},
      {"search", "--db", db_, "tick", "--since", "2026-13-01"},
      {"search", "--db", db_, "tick", "--since", "2026-00-01"},
      {"search", "--db", db_, "tick", "--since", "2026-12-32"},
      {"search", "--db", db_, "tick", "--since", "2026-12-00"},
      {"search", "--db", db_, "tick", "--since", "2026-12-24 10:00:2"},
      {"search", "--db", db_, "tick", "--since", "2026-12-24 10:0"},
      {"search", "--db", db_, "tick", "--since", "2026-12-24 10:00:02x"},
      {"search", "--db", db_, "tick", "--since", "2026-12-24x10:00"},
      {"search", "--db", db_, "tick", "--since", "2026-1-24"},
      {"search", "--db", db_, "tick", "--until", "2026-12-24 10"},
      {"search", "--db", db_, "tick", "--until", "@"},
      {"search", "--db", db_, "tick", "--until", "@12x"},
      {"search", "--db", db_, "tick", "--until", "@nan"},
      {"search", "--db", db_, "tick", "--until", "@inf"},
  });
}

// Records at 00:01, 30:00 and 30:01 after 10:00:00, and a modification
// time that leaves the hours after the pause unproved: bravo (#3) may be at
// 10:30:00 or any whole hours later, charlie (#5) at 10:30:01 or later;
// alpha (#1) is at 10:00:01 for certain, unless the index does not say
// (an older schema's lines).
TEST_F(INDEX_RULES, AnUncertainTimeIsKeptWhereOneOfItsHoursFalls) {
  const std::string path = rec_ + "/GR000000.trc";
  test::WriteFile(path, HeaderLine("ENCRYPT=0", "2026-12-24 10:00:00") +
                            RecordBytes("1", "R", "alpha one\r\n", "00:01") +
                            RecordBytes("1", "S", "ls", "00:01") +
                            RecordBytes("1", "R", "bravo two\r\n", "30:00") +
                            RecordBytes("1", "S", " -l\r", "30:00") +
                            RecordBytes("1", "R", "charlie three\r\n", "30:01") +
                            RecordBytes("1", "S", "pwd\r", "30:01"));
  tool::SetModifiedUtc8(path, "2026-12-24 15:17:00");
  ASSERT_EQ(Index({"-q", "--input", path}).status, 0);
  const struct {
    std::string since, until;  // "" : not given
    std::string entries;       // without certainty; then all uncertain
    std::string uncertain_entries;
  } cases[] = {
      {"2026-12-24 11:30:00", "2026-12-24 11:30:00", "3", "3"},
      {"2026-12-24 11:29:59", "2026-12-24 11:29:59", "", ""},
      {"2026-12-24 11:30:01", "2026-12-24 12:29:59", "5", "1,5"},
      {"2026-12-24 11:30:02", "2026-12-24 12:29:59", "", "1"},
      {"2026-12-24 11:30:02", "2026-12-24 12:30:00", "3", "1,3"},
      {"2026-12-24 10:30:00", "2026-12-24 10:30:00", "3", "3"},
      {"2026-12-24 10:30:00", "2026-12-24 10:30:01", "3,5", "3,5"},
      {"", "2026-12-24 10:29:59", "1", "1"},
      {"", "2026-12-24 10:00:00", "", ""},
      {"2026-12-24 13:30:00", "", "3,5", "1,3,5"},
      {"2026-12-30", "", "3,5", "1,3,5"},
      {"2026-12-24 11:00:01", "2026-12-24 11:00:01", "", "1"},
      {"2026-12-24 11:00:02", "2026-12-24 11:29:59", "", ""},
      {"2026-12-24 14:00:01", "2026-12-24 14:30:00", "3", "1,3"},
  };
  for (bool certainty_known : {true, false}) {
    if (!certainty_known) ForgetCertainty();
    for (const auto& c : cases) {
      std::vector<std::string> filters;
      if (!c.since.empty()) filters.insert(filters.end(), {"--since", c.since});
      if (!c.until.empty()) filters.insert(filters.end(), {"--until", c.until});
      const std::string expected =
          certainty_known ? c.entries : c.uncertain_entries;
      // Read line by line, through the trigrams, as a regular expression.
      for (const std::vector<std::string>& pattern :
           std::vector<std::vector<std::string>>{
               {" "}, {"alpha one"}, {"bravo two"}, {"--regex", "^[abc]"}}) {
        std::vector<std::string> args = pattern;
        args.insert(args.end(), filters.begin(), filters.end());
        SCOPED_TRACE(Joined(args) + (certainty_known ? "" : " (not known)"));
        std::string wanted = expected;
        if (pattern[0] == "alpha one") {
          wanted = expected.find('1') != std::string::npos ? "1" : "";
        } else if (pattern[0] == "bravo two") {
          wanted = expected.find('3') != std::string::npos ? "3" : "";
        }
        const tool::Run run = Search(args);
        EXPECT_EQ(Entries(run.out), wanted) << run.out;
        EXPECT_EQ(run.status, wanted.empty() ? 1 : 0) << run.err;
      }
    }
  }
}

// ---- Plain patterns ----------------------------------------------------------

// A plain pattern is text: % _ \ in it are found as they are, never as a
// LIKE pattern's wildcards or escape, also with -i, short or long.
TEST_F(INDEX_RULES, PercentUnderscoreAndBackslashAreText) {
  const std::vector<std::string> lines = {
      "100% sure", "100x sure", "100 sure", "snake_case", "snakeXcase",
      "back\\slash", "backslash", "a%_\\z",  "a%_z",     "ax_\\z",
      "ÉCOLE x",     "école y",   "ECOLE z"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  const std::string path = rec_ + "/GR000000.trc";
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "R", text, "00:01"));
  ASSERT_EQ(Index({"-q", path}).status, 0);
  const struct {
    std::vector<std::string> args;
    std::string found;  // the lines, comma-separated
  } cases[] = {
      {{"%"}, "100% sure,a%_\\z,a%_z"},
      {{"0%"}, "100% sure"},
      {{"0% s"}, "100% sure"},
      {{"-i", "0% S"}, "100% sure"},
      {{"_"}, "snake_case,a%_\\z,a%_z,ax_\\z"},
      {{"e_c"}, "snake_case"},
      {{"-i", "E_C"}, "snake_case"},
      {{"\\"}, "back\\slash,a%_\\z,ax_\\z"},
      {{"k\\s"}, "back\\slash"},
      {{"-i", "K\\S"}, "back\\slash"},
      {{"%_\\"}, "a%_\\z"},
      {{"%_"}, "a%_\\z,a%_z"},
      {{"_\\z"}, "a%_\\z,ax_\\z"},
      {{"-i", "A%_Z"}, "a%_z"},
      {{"100%"}, "100% sure"},
      {{"e%"}, ""},
      {{"1_0"}, ""},
      {{"k\\"}, "back\\slash"},
      {{"-i", "école"}, "école y"},
      {{"-i", "ÉCOLE"}, "ÉCOLE x"},
      {{"-i", "cole"}, "ÉCOLE x,école y,ECOLE z"},
      {{"-i", "é"}, "école y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const tool::Run run = Search(c.args);
    std::vector<std::string> found;
    for (const std::string& line : tool::Lines(run.out)) {
      found.push_back(line.substr(line.find("  #1  ") + 6));
    }
    EXPECT_EQ(Joined(found), c.found) << run.out;
    EXPECT_EQ(run.status, c.found.empty() ? 1 : 0);
  }
}

}  // namespace
