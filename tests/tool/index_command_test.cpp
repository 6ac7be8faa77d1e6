// trc index and trc search through the built tool, on a directory of
// recordings made by trc record and by a host (UTF-8 and GBK, a damaged
// one, one still growing, one the ring replaced, a split's outputs beside
// them), with a real SQLite file; and on Windows, that trc.exe sends these
// commands to the native build.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

#ifndef _WIN32
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>
#endif

namespace {

#ifdef _WIN32

TEST(IndexCommand, WindowsSaysTheCommandsNeedTheNativeBuild) {
  for (const char* command : {"index", "search"}) {
    const tool::Run run = tool::RunTrc({command, "x"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("needs the native build"), std::string::npos)
        << run.err;
  }
}

#else

using tool::HeaderLine;
using tool::RecordBytes;
using TrcRun = tool::Run;

// What a shell session typed: a command the screen then erases, a word
// only an emulator reads (AUDXX, two backspaces, IT) and a Chinese word.
const char kTyped[] =
    "echo AUDIT-MARKER rm -rf /x\n"
    "clear\n"
    "echo done\n"
    "printf 'AUDXX\\b\\bIT\\n'\n"
    "echo 中文 你好 end\n"
    "exit\n";

// A recording of tag 1 as a host makes it, without facts: the header
// says 2024-03-01 07:59:58 (UTC+8), records at the given "mm:ss".
std::string HostRecording(const std::vector<std::pair<std::string, std::string>>&
                              records) {
  std::string bytes = HeaderLine();
  for (const auto& record : records) {
    bytes += RecordBytes("1", "R", record.second, record.first);
  }
  return bytes;
}

// The hostile patterns, each on a line of its own.
const std::vector<std::string> kHostile = {
    "say \"quoted\" here", "a*b wild", "NEAR(a b)", "'; DROP TABLE x; --",
    "100% sure",           "snake_case"};

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_ = scratch_ / "rec";
    test::MakeDirectory(rec_);
    test::MakeDirectory(rec_ + "/shell");
    test::MakeDirectory(rec_ + "/host");
    db_ = scratch_ / "index.db";

    // Made by trc record, what was typed recorded too.
    const std::string typed = scratch_ / "typed";
    test::WriteFile(typed, kTyped);
    const TrcRun record = tool::RunTrc({"record", "-q", "--input", "--dir",
                                     rec_ + "/shell", "--", "bash", "--norc",
                                     "-i"},
                                    std::string(), typed);
    ASSERT_EQ(record.status, 0) << record.err;
    shell_ = rec_ + "/shell/GR000000.trc";

    // A host's, UTF-8, with a screen that is cleared.
    utf8_ = rec_ + "/host/GR001000.trc";
    std::string hostile;
    for (const std::string& line : kHostile) hostile += line + "\r\n";
    test::WriteFile(
        utf8_, HostRecording({{"59:59", "first line 中文字 here\r\n"},
                              {"00:03", "<b>tag</b> & <i>x</i>\r\n"},
                              {"00:04", hostile},
                              {"00:05", "\x1b[H\x1b[2Jafter clear\r\n"}}));
    // A host's, GBK: 你好 世界.
    gbk_ = rec_ + "/host/GR002000.trc";
    test::WriteFile(gbk_, HostRecording({{"00:01",
                                          "gbk \xC4\xE3\xBA\xC3 "
                                          "\xCA\xC0\xBD\xE7\r\n"}}));
    // Damaged: a record whose length is wrong, between two sound ones.
    damaged_ = rec_ + "/host/GR003000.trc";
    test::WriteFile(damaged_,
                    HeaderLine() +
                        RecordBytes("1", "R", "before damage\r\n", "00:00") +
                        RecordBytes("1", "R", "wrong length\r\n", "00:01",
                                    "5") +
                        RecordBytes("1", "R", "after damage\r\n", "00:02"));
    // A split's outputs beside the UTF-8 one: its tag file and a copy.
    ASSERT_LE(tool::RunTrc({"split", utf8_, "--mode", "tag"}).status, 1);
    ASSERT_LE(tool::RunTrc({"split", utf8_, "--mode", "plain"}).status, 1);
    ASSERT_TRUE(test::Exists(rec_ + "/host/GR001000"));
  }

  TrcRun Index(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"index", "-q", "--db", db_};
    args.insert(args.end(), more.begin(), more.end());
    return tool::RunTrc(args);
  }
  TrcRun Search(std::vector<std::string> more) {
    std::vector<std::string> args = {"search", "--db", db_};
    args.insert(args.end(), more.begin(), more.end());
    return tool::RunTrc(args);
  }
  // The texts of the hits of a search, each hit's FILE before it.
  std::vector<std::string> Hits(std::vector<std::string> more) {
    const TrcRun run = Search(more);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
    std::vector<std::string> hits;
    static const std::regex kLine(
        "(.+?)(?: \\(gone\\))?  (\\S+)(?: typed)?  "
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(\\+\\d+\\.\\d+ s\\)  "
        "#\\d+  (.*)");
    for (const std::string& line : tool::Lines(run.out)) {
      std::smatch match;
      EXPECT_TRUE(std::regex_match(line, match, kLine)) << line;
      if (!match.empty()) hits.push_back(match[1].str() + ": " + match[3].str());
    }
    return hits;
  }

  test::ScratchDirectory scratch_;
  std::string rec_, db_, shell_, utf8_, gbk_, damaged_;
};

bool Holds(const std::vector<std::string>& hits, const std::string& hit) {
  for (const std::string& h : hits) {
    if (h == hit) return true;
  }
  return false;
}

TEST_F(IndexTest, FindsWhatTheScreensShowedWithFileAndTime) {
  const TrcRun run = Index({rec_});
  ASSERT_EQ(run.status, 0) << run.err;

  // The command that clear erased, and the word only the screen holds.
  std::vector<std::string> hits = Hits({"AUDIT-MARKER rm"});
  EXPECT_TRUE(Holds(hits, shell_ + ": AUDIT-MARKER rm -rf /x")) << hits[0];
  hits = Hits({"AUDIT"});
  EXPECT_TRUE(Holds(hits, shell_ + ": AUDIT")) << run.out;
  // A two-character Chinese word, in UTF-8 and in GBK.
  hits = Hits({"你好"});
  EXPECT_TRUE(Holds(hits, shell_ + ": 中文 你好 end"));
  EXPECT_TRUE(Holds(hits, gbk_ + ": gbk 你好 世界"));
  // One character, and a regular expression: the stored lines are read.
  EXPECT_TRUE(Holds(Hits({"字"}), utf8_ + ": first line 中文字 here"));
  EXPECT_TRUE(Holds(Hits({"--regex", "AUD.T-M[A-Z]+ rm"}),
                    shell_ + ": AUDIT-MARKER rm -rf /x"));
  // Erased by a clear, still found; the damaged one read past its damage.
  EXPECT_EQ(Hits({"first line"}),
            std::vector<std::string>{utf8_ + ": first line 中文字 here"});
  EXPECT_EQ(Hits({"after damage"}),
            std::vector<std::string>{damaged_ + ": after damage"});

  // The line as grep prints it: the clock of UTC+8, seconds from the start,
  // the entry trc screen --record shows it at.
  const TrcRun line = Search({"first line"});
  EXPECT_EQ(line.out, utf8_ + "  1  2024-03-01 07:59:59 (+1.0 s)  #1  "
                              "first line 中文字 here\n");
  const TrcRun screen = tool::RunTrc({"screen", utf8_, "--record", "1"});
  EXPECT_NE(screen.out.find("first line"), std::string::npos);
}

TEST_F(IndexTest, SplitOutputsAreLeftOut) {
  ASSERT_EQ(Index({rec_}).status, 0);
  for (const std::string& hit : Hits({"line"})) {
    EXPECT_EQ(hit.find("/GR001000/"), std::string::npos) << hit;
  }
  const TrcRun list = Index({"--list"});
  EXPECT_EQ(tool::Lines(list.out).size(), 4u) << list.out;
}

TEST_F(IndexTest, CaseAndStatus) {
  ASSERT_EQ(Index({rec_}).status, 0);
  EXPECT_TRUE(Hits({"FIRST LINE"}).empty());
  EXPECT_EQ(Hits({"-i", "FIRST LINE"}).size(), 1u);
  EXPECT_EQ(Hits({"-i", "中文字"}).size(), 1u);
  EXPECT_EQ(Search({"not in any recording"}).status, 1);
  EXPECT_EQ(Search({"first line"}).status, 0);
  const TrcRun bad = Search({"--regex", "(unclosed"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("regular expression"), std::string::npos);
}

TEST_F(IndexTest, HostilePatternsAreData) {
  ASSERT_EQ(Index({rec_}).status, 0);
  const struct {
    std::string pattern;
    std::string line;  // the one line it finds
  } cases[] = {
      {"\"", "say \"quoted\" here"}, {"\"quoted\"", "say \"quoted\" here"},
      {"a*b", "a*b wild"},           {"*", "a*b wild"},
      {"NEAR(a b)", "NEAR(a b)"},    {"'; DROP TABLE x; --", "'; DROP TABLE x; --"},
      {"%", "100% sure"},            {"0% s", "100% sure"},
      {"_", "snake_case"},           {"e_c", "snake_case"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Hits({c.pattern}), std::vector<std::string>{utf8_ + ": " + c.line});
  }
  // The index is whole after them.
  EXPECT_EQ(Hits({"first line"}).size(), 1u);
  EXPECT_EQ(tool::Lines(Index({"--list"}).out).size(), 4u);
}

TEST_F(IndexTest, UserOfTheSessionFacts) {
  const std::string alice = rec_ + "/host/GR005000.trc";
  test::WriteFile(alice,
                  HeaderLine() +
                      RecordBytes("~TF", "R", "TRC-SESSION user=alice b\n",
                                  "00:00") +
                      RecordBytes("1", "R", "first line of alice\r\n", "00:00"));
  ASSERT_EQ(Index({rec_}).status, 0);
  EXPECT_NE(Index({"--list"}).out.find("  user=alice b  "), std::string::npos);
  EXPECT_EQ(Hits({"--user", "alice b", "first line"}),
            std::vector<std::string>{alice + ": first line of alice"});
  EXPECT_TRUE(Hits({"--user", "alice", "first line"}).empty());
  EXPECT_EQ(Hits({"first line"}).size(), 2u);
}

TEST_F(IndexTest, TypedInputOnlyWithInput) {
  // A password typed at a prompt that does not echo it, edited on the way.
  const std::string typed = rec_ + "/host/GR004000.trc";
  test::WriteFile(typed, HeaderLine() +
                             RecordBytes("1", "R", "Password: ", "00:00") +
                             RecordBytes("1", "S", "hunter9X\x7fz", "00:01") +
                             RecordBytes("1", "S", "\r", "00:02") +
                             RecordBytes("1", "R", "\r\nwelcome\r\n", "00:02"));
  ASSERT_EQ(Index({rec_}).status, 0);
  EXPECT_TRUE(Hits({"--input", "hunter9"}).empty());
  EXPECT_EQ(Hits({"welcome"}).size(), 1u);
  ASSERT_EQ(Index({"--input", rec_}).status, 0);
  EXPECT_TRUE(Hits({"hunter9"}).empty());
  const TrcRun found = Search({"--input", "hunter9"});
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.out, typed + "  1 typed  2024-03-01 08:00:01 (+3.0 s)  #3  "
                               "hunter9z\n");
}

TEST_F(IndexTest, PagesOfTypedHitsShowTheTypedLines) {
  // The recording's own page shows typed lines when the search is of them.
  ASSERT_EQ(Index({"--input", shell_}).status, 0);
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed);
    const std::string page = scratch_ / (typed ? "typed.html" : "seen.html");
    std::vector<std::string> search = {"AUDIT-MARKER", "--html", page};
    if (typed) search.insert(search.begin(), "--input");
    ASSERT_EQ(Search(search).status, 0);
    std::smatch link;
    const std::string html = test::ReadFile(page);
    ASSERT_TRUE(std::regex_search(
        html, link, std::regex("href=\"([a-z]+_files/recording-[0-9]+"
                               "\\.html)#t=")))
        << html;
    const std::string target = test::ReadFile(scratch_ / link[1].str());
    EXPECT_EQ(target.find("<td>shown as lines (--input)</td>") !=
                  std::string::npos,
              typed);
    EXPECT_EQ(target.find("<td>not shown: it may hold passwords") !=
                  std::string::npos,
              !typed);
  }
}

TEST_F(IndexTest, UnchangedSkippedGrownReadAgainReplacedKeptAsGone) {
  ASSERT_EQ(Index({rec_}).status, 0);
  TrcRun again = tool::RunTrc({"index", "--db", db_, rec_});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("0 recordings indexed (0 lines), 4 unchanged"),
            std::string::npos)
      << again.err;

  // Still growing: a record more, and it is read again, its lines once.
  test::WriteFile(gbk_, test::ReadFile(gbk_) +
                            RecordBytes("1", "R", "grown line\r\n", "00:09"));
  again = tool::RunTrc({"index", "--db", db_, rec_});
  EXPECT_NE(again.err.find("1 recording indexed"), std::string::npos);
  EXPECT_EQ(Hits({"grown line"}).size(), 1u);
  EXPECT_EQ(Hits({"--file", gbk_, "你好"}).size(), 1u);

  // The ring's next turn: another recording at the path. The old lines
  // stay, marked gone, until --prune.
  test::WriteFile(gbk_, HeaderLine("ENCRYPT=0", "2024-03-02 10:00:00") +
                            RecordBytes("1", "R", "next turn\r\n", "00:01"));
  again = tool::RunTrc({"index", "--db", db_, rec_});
  EXPECT_NE(again.err.find("1 replaced"), std::string::npos) << again.err;
  EXPECT_EQ(Hits({"next turn"}), std::vector<std::string>{gbk_ + ": next turn"});
  const TrcRun gone = Search({"grown line"});
  EXPECT_EQ(gone.out.compare(0, gbk_.size() + 7, gbk_ + " (gone)"), 0)
      << gone.out;
  const TrcRun shown = Search({"grown line", "--show"});
  EXPECT_NE(shown.out.find("the recording is gone"), std::string::npos);
  EXPECT_NE(Index({"--list"}).out.find("  gone"), std::string::npos);
  ASSERT_EQ(Index({"--prune"}).status, 0);
  EXPECT_TRUE(Hits({"grown line"}).empty());
  EXPECT_EQ(Hits({"next turn"}).size(), 1u);

  // A file no longer there is marked gone; --forget drops it.
  test::RemoveTree(damaged_);
  ASSERT_EQ(Index({rec_}).status, 0);
  EXPECT_EQ(Search({"after damage"}).out.find(damaged_ + " (gone)"), 0u);
  ASSERT_EQ(Index({"--forget", damaged_}).status, 0);
  EXPECT_TRUE(Hits({"after damage"}).empty());
}

TEST_F(IndexTest, SeveralReadersGiveWhatOneDoes) {
  ASSERT_EQ(Index({rec_}).status, 0);
  const std::string one = Search({"e"}).out;
  test::RemoveTree(db_);
  ASSERT_EQ(Index({"-j", "4", rec_}).status, 0);
  EXPECT_EQ(Search({"e"}).out, one);
  EXPECT_FALSE(one.empty());
}

TEST_F(IndexTest, ContextCountsFilesAndJson) {
  ASSERT_EQ(Index({rec_}).status, 0);
  const TrcRun context = Search({"NEAR(a b)", "-C", "1"});
  EXPECT_EQ(tool::Lines(context.out).size(), 3u) << context.out;
  EXPECT_NE(context.out.find("a*b wild"), std::string::npos);
  EXPECT_NE(context.out.find("DROP TABLE"), std::string::npos);
  // In time order: the host's recording is the older.
  EXPECT_EQ(Search({"-l", "你好"}).out, gbk_ + "\n" + shell_ + "\n");
  EXPECT_EQ(Search({"-c", "damage"}).out, damaged_ + "  2\n");
  const TrcRun json = Search({"--json", "first line"});
  EXPECT_EQ(json.out.find("{\"file\":\"" + utf8_ + "\""), 0u) << json.out;
  EXPECT_NE(json.out.find("\"seconds\":1.0,\"certain\":true,\"record\":1,"),
            std::string::npos)
      << json.out;
  // A limit gives the first hits in time order, whichever way it finds them.
  const std::vector<std::string> all = tool::Lines(Search({"e"}).out);
  ASSERT_GT(all.size(), 3u);
  EXPECT_EQ(tool::Lines(Search({"--limit", "3", "e"}).out),
            std::vector<std::string>(all.begin(), all.begin() + 3));
  EXPECT_EQ(tool::Lines(Search({"--limit", "5", "after damage"}).out).size(),
            1u);
}

TEST_F(IndexTest, PageOfHitsEscapesRecordedTextAndLinksTheMoment) {
  ASSERT_EQ(Index({rec_}).status, 0);
  const std::string page = scratch_ / "hits.html";
  const TrcRun run = Search({"tag</b>", "--html", page});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = test::ReadFile(page);
  EXPECT_NE(html.find("&lt;b&gt;tag&lt;/b&gt; &amp; &lt;i&gt;x&lt;/i&gt;"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<b>tag"), std::string::npos);
  const std::smatch link = [&] {
    std::smatch m;
    std::regex_search(html, m, std::regex("href=\"(hits_files/recording-[0-9]+"
                                          "\\.html)#t=5\\.0\""));
    return m;
  }();
  ASSERT_FALSE(link.empty()) << html;
  const std::string target = test::ReadFile(scratch_ / link[1].str());
  EXPECT_NE(target.find("startAt"), std::string::npos);
  // An existing page is kept unless --overwrite.
  EXPECT_EQ(Search({"tag</b>", "--html", page}).status, 2);
  EXPECT_EQ(Search({"tag</b>", "--html", page, "--overwrite"}).status, 0);
}

// ---- The database file ------------------------------------------------------

// Runs sql on the SQLite file at path.
void Execute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(IndexTest, DatabasesThatCannotBeUsedAreNeverOverwritten) {
  ASSERT_EQ(Index({rec_}).status, 0);
  const std::string good = test::ReadFile(db_);

  std::string damaged = good;
  for (std::size_t i = 4096; i < damaged.size(); i += 7) damaged[i] = '\x5a';
  const std::string newer = scratch_ / "newer.db";
  test::WriteFile(newer, good);
  Execute(newer, "PRAGMA user_version = 99");
  const std::string other = scratch_ / "other.db";
  Execute(other, "CREATE TABLE t (x)");

  const struct {
    std::string name;
    std::string path;
    std::string bytes;  // written first unless empty
    std::string said;
  } cases[] = {
      {"text", scratch_ / "text.db", "not a database at all\n",
       "is no database"},
      {"damaged", scratch_ / "damaged.db", damaged, "damaged"},
      {"newer schema", newer, "", "newer than this trc reads"},
      {"another program's", other, "", "not an index of trc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) test::WriteFile(c.path, c.bytes);
    const std::string before = test::ReadFile(c.path);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{
             {"index", "--db", c.path, rec_},
             {"search", "--db", c.path, "first line"},
             {"index", "--db", c.path, "--list"}}) {
      const TrcRun run = tool::RunTrc(args);
      EXPECT_EQ(run.status, 2) << args[0];
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
      EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
    }
    EXPECT_EQ(test::ReadFile(c.path), before);
  }

  const TrcRun none = Search({"--db", scratch_ / "none.db", "x"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no index at"), std::string::npos) << none.err;
  EXPECT_FALSE(test::Exists(scratch_ / "none.db"));
}

// An index of the schema before lines said whether their time is certain:
// searching it is refused with the command that upgrades it, which keeps
// its lines and counts their times as uncertain; lines indexed after say.
TEST_F(IndexTest, AnOlderSchemaIsUpgradedByIndexAndItsTimesCountUncertain) {
  ASSERT_EQ(Index({utf8_}).status, 0);
  Execute(db_, "ALTER TABLE line DROP COLUMN certain; ALTER TABLE line DROP"
               " COLUMN steps; ALTER TABLE line DROP COLUMN last_time;"
               " PRAGMA user_version = 1");
  const std::string before = test::ReadFile(db_);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"search", "--db", db_, "first line"},
           {"index", "--db", db_, "--list"}}) {
    const TrcRun run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "trc " + args[0] + ": the index '" + db_ +
                           "' has schema 1, older than this trc's (3): "
                           "upgrade it with trc index --db '" + db_ +
                           "' --init\n");
  }
  EXPECT_EQ(test::ReadFile(db_), before);

  // A copy damaged in its last page is refused whole, not upgraded first.
  const std::string damaged = scratch_ / "damaged.db";
  std::string bytes = before;
  ASSERT_GT(bytes.size(), 8192u);
  for (std::size_t at = bytes.size() - 4096; at < bytes.size(); ++at) {
    bytes[at] = static_cast<char>(at * 7919 % 251);
  }
  test::WriteFile(damaged, bytes);
  const TrcRun refused = tool::RunTrc({"index", "--db", damaged, "--init"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("is damaged"), std::string::npos) << refused.err;
  EXPECT_EQ(test::ReadFile(damaged), bytes);

  const TrcRun init = tool::RunTrc({"index", "--db", db_, "--init"});
  ASSERT_EQ(init.status, 0) << init.err;
  const TrcRun old = Search({"--json", "first line"});
  EXPECT_NE(old.out.find("\"time\":null,\"seconds\":1.0,\"certain\":false,"),
            std::string::npos)
      << old.out;
  // At 07:59:59 or whole hours later.
  EXPECT_EQ(Search({"first line", "--since", "2024-03-01 09:30", "--until",
                    "2024-03-01 10:00"})
                .out,
            Search({"first line"}).out);
  EXPECT_EQ(Search({"first line", "--since", "2024-03-01 09:30", "--until",
                    "2024-03-01 09:59:58"})
                .status,
            1);
  ASSERT_EQ(Index({gbk_}).status, 0);
  EXPECT_NE(Search({"--json", "gbk"}).out.find("\"certain\":true,"),
            std::string::npos);
}

TEST_F(IndexTest, AnotherIndexerWritingIsWaitedForThenSaid) {
  ASSERT_EQ(Index({damaged_}).status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const TrcRun locked = Index({rec_});
  // Searching goes on while another writes.
  const TrcRun search = Search({"after damage"});
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(locked.status, 2);
  EXPECT_NE(locked.err.find("being written by another trc index, which has "
                            "written nothing for 5 s"),
            std::string::npos)
      << locked.err;
  EXPECT_EQ(search.status, 0) << search.err;
  EXPECT_EQ(Index({rec_}).status, 0);
  EXPECT_TRUE(Holds(Hits({"AUDIT-MARKER rm"}), shell_ + ": AUDIT-MARKER rm -rf /x"));
}

TEST_F(IndexTest, AnInterruptedRunKeepsWhatItStoredAndTheNextGoesOn) {
  // A first small recording, then a long one the stop comes in.
  const std::string dir = scratch_ / "long";
  test::MakeDirectory(dir);
  test::WriteFile(dir + "/GR000000.trc",
                  HostRecording({{"00:00", "small one\r\n"}}));
  std::string data;
  for (int i = 0; i < 400000; ++i) {
    data += "long line " + std::to_string(i) + "\r\n";
  }
  std::string bytes = HeaderLine();
  for (std::size_t at = 0; at < data.size(); at += 99999) {
    bytes += RecordBytes("1", "R", data.substr(at, 99999), "00:01");
  }
  test::WriteFile(dir + "/GR000001.trc", bytes);

  tool::BackgroundTrc run({"index", "-q", "--db", db_, dir});
  // Once the first file is stored, stop the run (polled for up to 120 s).
  bool stored = false;
  for (int i = 0; i < 12000 && !stored; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* count = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM recording", -1,
                             &count, nullptr) == SQLITE_OK &&
          sqlite3_step(count) == SQLITE_ROW) {
        stored = sqlite3_column_int(count, 0) >= 1;
      }
      sqlite3_finalize(count);
    }
    sqlite3_close(db);
  }
  ASSERT_TRUE(stored);
  EXPECT_EQ(run.Stop(), 130) << run.Errors();
  EXPECT_NE(run.Errors().find("stopped"), std::string::npos) << run.Errors();

  const TrcRun list = Index({"--list"});
  EXPECT_EQ(tool::Lines(list.out).size(), 1u) << list.out;
  EXPECT_EQ(Hits({"small one"}).size(), 1u);
  EXPECT_TRUE(Hits({"long line 1"}).empty());
  const TrcRun next = tool::RunTrc({"index", "--db", db_, dir});
  EXPECT_EQ(next.status, 0);
  EXPECT_NE(next.err.find("1 recording indexed"), std::string::npos);
  EXPECT_NE(next.err.find("1 unchanged"), std::string::npos) << next.err;
  EXPECT_EQ(Hits({"long line 399999"}).size(), 1u);
}

TEST(IndexLocation, TheDefaultIndexIsItsOwnersOnly) {
  test::ScratchDirectory home;
  const char* saved_home = std::getenv("HOME");
  const std::string old_home = saved_home ? saved_home : "";
  const char* saved_data = std::getenv("XDG_DATA_HOME");
  const std::string old_data = saved_data ? saved_data : "";
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  test::MakeDirectory(home / "rec");
  test::WriteFile(home / "rec/GR000000.trc",
                  HostRecording({{"00:00", "owner only\r\n"}}));
  const TrcRun run = tool::RunTrc({"index", "-q", home / "rec"});
  const TrcRun found = tool::RunTrc({"search", "owner only"});
  setenv("HOME", old_home.c_str(), 1);
  if (saved_data != nullptr) setenv("XDG_DATA_HOME", old_data.c_str(), 1);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(found.status, 0) << found.err;
  const std::string path = home / ".local/share/trc/index.db";
  struct stat facts;
  ASSERT_EQ(stat(path.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((home / ".local/share/trc").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);
}

TEST(IndexCommand, WrongUsage) {
  tool::ExpectWrongUsage({{"index"},
                          {"index", "--list", "x"},
                          {"index", "--list", "--prune"},
                          {"index", "-j", "0", "x"},
                          {"search"},
                          {"search", ""},
                          {"search", "a", "b"},
                          {"search", "a", "--since", "yesterday"},
                          {"search", "a", "-C", "x"},
                          {"search", "a", "-l", "-c"},
                          {"search", "a", "--overwrite"}});
}

#endif

}  // namespace
