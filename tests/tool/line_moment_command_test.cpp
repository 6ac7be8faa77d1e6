// A hit's moment through trc search, with a real SQLite file: a prompt
// that stood a second after the start and a command typed on its row five
// seconds later are one line, found at the moment its match appeared in
// every form the hits take; text in NFC both ways; and an index made
// before lines kept their steps, refused, then upgraded and read again.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

class LineMomentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDirectory(scratch_ / "rec");
    path_ = scratch_ / "rec/GR000001.trc";
    db_ = scratch_ / "index.db";
    // From 07:59:58 (UTC+8): the prompt at +1 s (#1), the command echoed
    // at +6 s (#2, #3), its output at +7 s; café with its accent (U+0301)
    // a record after its e.
    test::WriteFile(path_, HeaderLine() +
                               RecordBytes("1", "R", "$ ", "59:59") +
                               RecordBytes("1", "R", "rm -rf /srv/", "00:04") +
                               RecordBytes("1", "R", "x", "00:04") +
                               RecordBytes("1", "R", "\r\nremoved\r\n", "00:05") +
                               RecordBytes("1", "R", "cafe", "00:06") +
                               RecordBytes("1", "R", "\xCC\x81 ok\r\n", "00:07"));
    const tool::Run index = Index();
    ASSERT_EQ(index.status, 0) << index.err;
  }
  tool::Run Index() { return tool::RunTrc({"index", "-q", "--db", db_, path_}); }
  tool::Run Search(std::vector<std::string> more) {
    std::vector<std::string> args = {"search", "--db", db_};
    args.insert(args.end(), more.begin(), more.end());
    return tool::RunTrc(args);
  }

  test::ScratchDirectory scratch_;
  std::string path_, db_;
};

TEST_F(LineMomentTest, AHitIsWhenItsMatchAppeared) {
  const std::string command = "$ rm -rf /srv/x\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      // The command at its typing, the prompt before it, a part of it at
      // the record that completed that part.
      {{"rm -rf /srv/x"}, 0,
       path_ + "  1  2024-03-01 08:00:04 (+6.0 s)  #3  " + command},
      {{"rm -rf"}, 0,
       path_ + "  1  2024-03-01 08:00:04 (+6.0 s)  #2  " + command},
      {{"$"}, 0, path_ + "  1  2024-03-01 07:59:59 (+1.0 s)  #1  " + command},
      {{"--regex", "/srv/x$"}, 0,
       path_ + "  1  2024-03-01 08:00:04 (+6.0 s)  #3  " + command},
      // From the minute of the typing on it is found; up to the minute
      // before, when only the prompt stood, it is not.
      {{"rm -rf", "--since", "2024-03-01 08:00"}, 0,
       path_ + "  1  2024-03-01 08:00:04 (+6.0 s)  #2  " + command},
      {{"rm -rf", "--until", "2024-03-01 07:59"}, 1, ""},
      {{"$", "--until", "2024-03-01 07:59"}, 0,
       path_ + "  1  2024-03-01 07:59:59 (+1.0 s)  #1  " + command},
      {{"$", "--since", "2024-03-01 08:00"}, 1, ""},
      {{"rm -rf", "--since", "2024-03-01 08:00", "--limit", "1"}, 0,
       path_ + "  1  2024-03-01 08:00:04 (+6.0 s)  #2  " + command},
      {{"--json", "rm -rf"}, 0,
       "{\"file\":\"" + path_ +
           "\",\"host\":\"HOST\",\"gone\":false,\"tag\":\"1\",\"typed\":false,"
           "\"time\":\"2024-03-01 08:00:04\",\"seconds\":6.0,\"certain\":true,"
           "\"record\":2,\"text\":\"$ rm -rf /srv/x\"}\n"},
      // The screen at the hit shows the command as it stood then.
      {{"/srv/x", "--show"}, 0,
       path_ + "  1  2024-03-01 08:00:04 (+6.0 s)  #3  " + command +
           "  | $ rm -rf /srv/x\n  (replay from here: trc play " + path_ +
           " --from 6.0)\n"},
      {{"rm -rf", "--show"}, 0,
       path_ + "  1  2024-03-01 08:00:04 (+6.0 s)  #2  " + command +
           "  | $ rm -rf /srv/\n  (replay from here: trc play " + path_ +
           " --from 6.0)\n"},
      // Its line in context is shown at the moment too, the others at
      // theirs.
      {{"rm -rf", "-C", "1"}, 0,
       path_ + "  1  2024-03-01 08:00:04 (+6.0 s)  #2  " + command + path_ +
           "  1  2024-03-01 08:00:05 (+7.0 s)  #4  removed\n"},
      // é as one character or as e and U+0301 finds the line kept in NFC,
      // at the record of its accent; the letters before it at theirs.
      {{"caf\xC3\xA9"}, 0,
       path_ + "  1  2024-03-01 08:00:07 (+9.0 s)  #6  caf\xC3\xA9 ok\n"},
      {{"cafe\xCC\x81"}, 0,
       path_ + "  1  2024-03-01 08:00:07 (+9.0 s)  #6  caf\xC3\xA9 ok\n"},
      {{"--regex", "fe\xCC\x81 "}, 0,
       path_ + "  1  2024-03-01 08:00:07 (+9.0 s)  #6  caf\xC3\xA9 ok\n"},
      {{"caf"}, 0,
       path_ + "  1  2024-03-01 08:00:06 (+8.0 s)  #5  caf\xC3\xA9 ok\n"},
      {{"cafe"}, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const tool::Run run = Search(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // The host is the machine's.
    const std::string out = std::regex_replace(
        run.out, std::regex("\"host\":\"[^\"]*\""), "\"host\":\"HOST\"");
    EXPECT_EQ(out, c.out);
  }
}

// A line typed is kept in NFC as well, at the moment its typing began.
TEST_F(LineMomentTest, TypedLinesAreComposedToo) {
  const std::string typed = scratch_ / "rec/GR002000.trc";
  test::WriteFile(typed, HeaderLine() +
                             RecordBytes("1", "S", "cafe", "59:59") +
                             RecordBytes("1", "S", "\xCC\x81!\r", "00:04"));
  const std::string db = scratch_ / "typed.db";
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--input", "--db", db, typed}).status,
            0);
  const tool::Run run =
      tool::RunTrc({"search", "--db", db, "--input", "caf\xC3\xA9!"});
  EXPECT_EQ(run.out, typed + "  1 typed  2024-03-01 07:59:59 (+1.0 s)  #2  "
                             "caf\xC3\xA9!\n");
}

TEST_F(LineMomentTest, ThePageOfHitsLinksTheMoment) {
  const std::string page = scratch_ / "hits.html";
  const tool::Run run = Search({"rm -rf", "--html", page});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = test::ReadFile(page);
  EXPECT_NE(html.find("2024-03-01 08:00:04</td><td><a href=\"hits_files/"
                      "recording-1.html#t=6.0\">+6.0 s</a></td><td>#2</td>"),
            std::string::npos)
      << html;
}

// Runs sql on the SQLite file at path.
void Execute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// An index of schema 2 holds neither steps nor text in NFC: searching it
// is refused with the command that upgrades it; the upgrade marks its
// recordings to be read again, and the next trc index of an unchanged
// file reads it, after which its hits are at their moments.
TEST_F(LineMomentTest, AnIndexOfSchemaTwoIsUpgradedAndReadAgain) {
  Execute(db_,
          // The text as recorded, its trigrams too.
          "INSERT INTO line_text (line_text, rowid, text) SELECT 'delete',"
          " id, text FROM line WHERE text LIKE 'caf%';"
          "UPDATE line SET text = 'cafe' || char(769) || ' ok'"
          " WHERE text LIKE 'caf%';"
          "INSERT INTO line_text (rowid, text) SELECT id, text FROM line"
          " WHERE text LIKE 'caf%';"
          "ALTER TABLE line DROP COLUMN steps;"
          "ALTER TABLE line DROP COLUMN last_time; PRAGMA user_version = 2");
  const tool::Run refused = Search({"rm -rf"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "trc search: the index '" + db_ +
                             "' has schema 2, older than this trc's (3): "
                             "upgrade it with trc index --db '" + db_ +
                             "' --init\n");
  const tool::Run init = tool::RunTrc({"index", "--db", db_, "--init"});
  ASSERT_EQ(init.status, 0) << init.err;
  // Until read again, a line is at the moment it appeared, in its text as
  // recorded.
  EXPECT_EQ(Search({"rm -rf"}).out,
            path_ + "  1  2024-03-01 07:59:59 (+1.0 s)  #3  $ rm -rf /srv/x\n");
  EXPECT_EQ(Search({"caf\xC3\xA9"}).status, 1);
  const tool::Run again = tool::RunTrc({"index", "--db", db_, path_});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("1 recording indexed (3 lines), 1 of them read "
                           "again"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(Search({"rm -rf"}).out,
            path_ + "  1  2024-03-01 08:00:04 (+6.0 s)  #2  $ rm -rf /srv/x\n");
  EXPECT_EQ(Search({"caf\xC3\xA9"}).status, 0);
  // Read again, it is unchanged from then on.
  const tool::Run third = tool::RunTrc({"index", "--db", db_, path_});
  EXPECT_EQ(third.err.find("1 recording indexed"), std::string::npos)
      << third.err;
}

}  // namespace
