// What the terminal showed: the session facts trc record stores and how the
// readers use them, the screen at a moment (trc screen) and the transcript
// (trc export --format text), replayed through the terminal emulator; and
// for recordings of other hosts, the detected encoding and the size found
// in the data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/session_facts.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

std::string Facts(const std::string& line, const std::string& time) {
  return RecordBytes("~TF", "R", line + "\n", time);
}

// A session of tag 1 on a 40x8 terminal, resized to 30x6: a line in colour
// with UTF-8 text, ten numbers that scroll the top off, a full-screen
// program on the alternate screen, the shell again. The header's time is
// 59:58, so the records lie at 0 to 5 seconds.
std::string Session() {
  return HeaderLine() +
         Facts("TRC-SESSION columns=40 rows=8 encoding=UTF-8 tag=1", "59:58") +
         RecordBytes("1", "R",
                     "\x1b[1;31mred\x1b[0m plain \xE4\xB8\xAD\xE6\x96\x87 "
                     "\xC3\xA9\r\n$ ",
                     "59:58") +
         RecordBytes("1", "S", "seq 10\r", "59:59") +
         RecordBytes("1", "R",
                     "seq 10\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n"
                     "10\r\n$ ",
                     "00:00") +
         Facts("TRC-SESSION columns=30 rows=6 tag=1", "00:01") +
         RecordBytes("1", "R",
                     "\x1b[?1049h\x1b[2J\x1b[Hfull screen\x1b[5;3Hbottom",
                     "00:02") +
         RecordBytes("1", "R", "\x1b[?1049l\r\n$ exit\r\n", "00:03");
}

std::string WriteRecording(const test::ScratchDirectory& scratch,
                           const std::string& bytes,
                           const std::string& name = "GR000000.trc") {
  const std::string path = scratch / name;
  test::WriteFile(path, bytes);
  return path;
}

using Rows = std::vector<std::string>;

struct ScreenCase {
  std::vector<std::string> options;
  Rows rows;
};

// trc screen of path with each case's options shows its rows.
void ExpectScreens(const std::string& path,
                   const std::vector<ScreenCase>& cases) {
  for (const ScreenCase& c : cases) {
    std::vector<std::string> args = {"screen", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(testing::PrintToString(args));
    tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tool::Lines(run.out), c.rows);
  }
}

// ---- The facts records --------------------------------------------------------

TEST(SessionFacts, ReadBackWhatIsWrittenAndRefuseOtherData) {
  trc::SessionFacts facts;
  ASSERT_TRUE(trc::ParseSessionFacts(
      trc::FormatSessionFacts(120, 40, "UTF-8", "a b"), &facts));
  EXPECT_EQ(facts.columns, 120);
  EXPECT_EQ(facts.rows, 40);
  EXPECT_EQ(facts.encoding, "UTF-8");
  EXPECT_TRUE(facts.has_tag);
  EXPECT_EQ(facts.tag, "a b");  // the rest of the line, spaces and all

  // An unknown size is left out, and later keys are passed over.
  ASSERT_TRUE(trc::ParseSessionFacts(
      trc::FormatSessionFacts(0, 0, "", "1"), &facts));
  EXPECT_EQ(facts.columns, 0);
  EXPECT_EQ(facts.encoding, "");
  ASSERT_TRUE(trc::ParseSessionFacts(
      "TRC-SESSION colour=yes columns=3 rows=2\n", &facts));
  EXPECT_EQ(facts.columns, 3);
  EXPECT_FALSE(facts.has_tag);

  for (const char* bad :
       {"TRC-SESSION columns=0 rows=24", "TRC-SESSION columns=80x rows=24",
        "TRC-SESSION columns=99999 rows=24", "TRC-SESSION columns",
        "trc-session columns=80"}) {
    EXPECT_FALSE(trc::ParseSessionFacts(bad, &facts)) << bad;
  }
}

TEST(Utf8Check, TellsValidUtf8FromGbkAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    bool valid;
  };
  const Case cases[] = {
      {{"plain ascii", ""}, true},
      {{"\xE4\xB8", "\xAD"}, true},           // 中 cut between two pieces
      {{"\xF0\x9F\x98\x80"}, true},           // past U+FFFF
      {{"\xD6\xD0\xCE\xC4"}, false},          // 中文 in GBK
      {{"\xE4\xB8"}, false},                  // cut off at the end
      {{"\xC0\xAF"}, false},                  // overlong
      {{"\xED\xA0\x80"}, false},              // a surrogate
      {{"\xF4\x90\x80\x80"}, false},          // past U+10FFFF
  };
  for (const Case& c : cases) {
    trc::Utf8Check check;
    for (const std::string& piece : c.pieces) {
      check.Add(piece.data(), piece.size());
    }
    EXPECT_EQ(check.Valid(), c.valid) << testing::PrintToString(c.pieces);
  }
}

TEST(FindSizeRequest, ReadsRowsAndColumnsOfTheResizeRequest) {
  int columns = 0, rows = 0;
  ASSERT_TRUE(trc::FindSizeRequest("ab\x1b[8;50;132tcd", &columns, &rows));
  EXPECT_EQ(columns, 132);
  EXPECT_EQ(rows, 50);
  // A malformed one is passed over for the next.
  ASSERT_TRUE(
      trc::FindSizeRequest("\x1b[8;x;1t\x1b[8;5;20t", &columns, &rows));
  EXPECT_EQ(columns, 20);
  EXPECT_EQ(rows, 5);
  // Escapes that begin other sequences, or one, before it.
  ASSERT_TRUE(trc::FindSizeRequest("\x1b\x1b[\x1b[0m\x1b[8;3;4t", &columns,
                                   &rows));
  EXPECT_EQ(columns, 4);
  EXPECT_EQ(rows, 3);
  for (const char* none : {"\x1b[8;50t", "\x1b[4;50;132t", "\x1b[8;0;80t", "",
                           "\x1b[8", "x\x1b[8;", "\x1b\x1b[8", "\x1b"}) {
    EXPECT_FALSE(trc::FindSizeRequest(none, &columns, &rows))
        << testing::PrintToString(std::string(none));
  }
}

TEST(SessionFacts, ListCatAndSplitOfTheSessionsTagLeaveThemOut) {
  test::ScratchDirectory with, without;
  const std::string plain_records =
      RecordBytes("1", "R", "$ ", "59:58") + RecordBytes("1", "R", "ok", "00:00");
  const std::string path = WriteRecording(
      with, HeaderLine() +
                Facts("TRC-SESSION columns=40 rows=8 encoding=UTF-8 tag=1",
                      "59:58") +
                plain_records);
  const std::string bare = WriteRecording(without, HeaderLine() + plain_records);

  // The same records, at their own offsets.
  auto without_offsets = [](const std::string& out) {
    std::vector<std::string> rows;
    for (const std::string& line : tool::Lines(out)) rows.push_back(line.substr(10));
    return rows;
  };
  tool::Run list = tool::RunTrc({"list", path});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(without_offsets(list.out),
            without_offsets(tool::RunTrc({"list", bare}).out));
  EXPECT_EQ(tool::Lines(tool::RunTrc({"list", path, "--facts"}).out).size(),
            3u);
  EXPECT_EQ(tool::RunTrc({"cat", path}).out, "$ ok");
  EXPECT_EQ(tool::RunTrc({"cat", path, "--tag", "~TF"}).out,
            "TRC-SESSION columns=40 rows=8 encoding=UTF-8 tag=1\n");

  // The split of tag 1 is the same as without the facts; they split into
  // a file of their own.
  ASSERT_EQ(tool::RunTrc({"split", path}).status, 0);
  ASSERT_EQ(tool::RunTrc({"split", bare}).status, 0);
  const std::string split_with = test::Join(with / "GR000000", "GR000000_1.trc");
  EXPECT_EQ(test::ReadFile(split_with),
            test::ReadFile(test::Join(without / "GR000000", "GR000000_1.trc")));
  EXPECT_TRUE(test::Exists(test::Join(with / "GR000000", "GR000000_~TF.trc")));
}

TEST(SessionFacts, AsciicastTakesTheSizeTheResizesAndTheEncoding) {
  test::ScratchDirectory scratch;
  // With what was typed: one event a record.
  tool::Run run = tool::RunTrc({"export", WriteRecording(scratch, Session()),
                                "--format", "asciicast", "--input"});
  EXPECT_EQ(run.status, 0) << run.err;
  const Rows lines = tool::Lines(run.out);
  ASSERT_EQ(lines.size(), 7u) << run.out;
  EXPECT_EQ(lines[0],
            R"({"version": 2, "width": 40, "height": 8, "timestamp": 1709251198})");
  EXPECT_EQ(lines[1],
            R"([0.0, "o", "\u001b[1;31mred\u001b[0m plain 中文 é\r\n$ "])");
  EXPECT_EQ(lines[4], R"([3.0, "r", "30x6"])");

  // A UTF-8 session without facts is detected as UTF-8, not taken as GBK.
  const std::string other = WriteRecording(
      scratch,
      HeaderLine() +
          RecordBytes("", "R", "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9", "59:58"),
      "GR000001.trc");
  run = tool::RunTrc({"export", other, "--format", "asciicast"});
  EXPECT_EQ(tool::Lines(run.out).at(1), R"([0.0, "o", "中文 é"])");

  // The recorded encoding wins over what the bytes look like: C3 A9 is
  // é in UTF-8 and 茅 in GBK.
  const std::string gbk_session = WriteRecording(
      scratch,
      HeaderLine() +
          Facts("TRC-SESSION columns=40 rows=8 encoding=GBK tag=1", "59:58") +
          RecordBytes("1", "R", "\xC3\xA9", "59:58"),
      "GR000002.trc");
  run = tool::RunTrc({"export", gbk_session, "--format", "asciicast"});
  EXPECT_EQ(tool::Lines(run.out).at(1), R"([0.0, "o", "茅"])");
  run = tool::RunTrc({"export", gbk_session, "--format", "asciicast",
                      "--encoding", "utf-8"});
  EXPECT_EQ(tool::Lines(run.out).at(1), R"([0.0, "o", "é"])");
}

#ifndef _WIN32

// ---- trc screen ---------------------------------------------------------------

TEST(TrcScreen, ShowsTheScreenAtATimeAtARecordAndAtTheEnd) {
  test::ScratchDirectory scratch;
  const std::string path = WriteRecording(scratch, Session());
  const Rows first = {"red plain 中文 é", "$", "", "", "", "", "", ""};
  const Rows numbers = {"4", "5", "6", "7", "8", "9", "10", "$"};
  const Rows full_screen = {"full screen", "", "", "", "  bottom", ""};
  const Rows end = {"8", "9", "10", "$", "$ exit", ""};
  ExpectScreens(path, {
      {{"--at", "0"}, first},
      {{"--at", "1.5"}, first},  // what was typed is no part of the screen
      {{"--record", "1"}, first},
      {{"--at", "2"}, numbers},  // the top scrolled off
      {{"--record", "3"}, numbers},
      // The resize to 30x6 keeps the rows by the cursor.
      {{"--at", "3"}, {"6", "7", "8", "9", "10", "$"}},
      {{"--at", "4.5"}, full_screen},  // the alternate screen
      {{"--record", "4"}, full_screen},
      {{}, end},  // the shell's screen is back
      // Times as people write them: m:ss, the clock time as trc list shows
      // it, the date and time as trc info shows it.
      {{"--at", "0:05"}, end},
      {{"--at", "08:00:03"}, end},
      {{"--at", "07:59:58"}, first},
      {{"--at", "2024-03-01 08:00:02"}, full_screen},
      {{"--at", "0:00:04.5"}, full_screen},
      // The options give the start's size; the resizes still follow.
      {{"--at", "0", "--width", "10", "--height", "3"},
       {"red plain", "中文 é", "$"}},
      // Growing from 3 rows to 6 adds blank rows below.
      {{"--width", "10", "--height", "3"}, {"9", "10", "$", "$ exit", "", ""}},
  });
}

// A time past the end is an error that says when the session ends.
TEST(TrcScreen, ATimePastTheEndSaysWhenTheSessionEnds) {
  test::ScratchDirectory scratch;
  const std::string path = WriteRecording(scratch, Session());
  for (const char* at : {"100", "9999", "1:00:00", "2024-03-01 09:00:00"}) {
    SCOPED_TRACE(at);
    const tool::Run run = tool::RunTrc({"screen", path, "--at", at});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("trc screen: --at '") + at +
                           "' is past the end: the session ends at 0:05 "
                           "(2024-03-01 08:00:03 UTC+8)\n");
  }
  const tool::Run before =
      tool::RunTrc({"screen", path, "--at", "2024-03-01 07:00:00"});
  EXPECT_EQ(before.status, 2);
  EXPECT_NE(before.err.find("before the session starts"), std::string::npos);
}

TEST(TrcScreen, ASizeBeyondTheScreensIsClippedAndSaidSo) {
  test::ScratchDirectory scratch;
  const std::string path =
      WriteRecording(scratch, HeaderLine() + RecordBytes("1", "R", "ab"));
  struct SizeCase {
    std::vector<std::string> options;
    std::string shown;  // the size shown; empty: the one given
    std::size_t rows;
  };
  const SizeCase cases[] = {
      {{"--width", "1", "--height", "2"}, "1x2 is shown as 2x2", 2},
      {{"--width", "5000", "--height", "2"}, "5000x2 is shown as 1000x2", 2},
      {{"--width", "10", "--height", "10000"}, "10x10000 is shown as 10x1000",
       1000},
      {{"--width", "1000", "--height", "1000"},
       "1000x1000 is shown as 1000x160", 160},
      {{"--width", "2", "--height", "1000"}, "", 1000},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> args = {"screen", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tool::Lines(run.out).size(), c.rows);
    EXPECT_EQ(run.err,
              c.shown.empty()
                  ? std::string()
                  : "trc screen: the screen holds 2 to 1000 columns, 1 to "
                    "1000 rows and 160000 cells: " + c.shown + "\n");
  }
}

TEST(TrcScreen, AnsiKeepsTheColoursOfEachRow) {
  test::ScratchDirectory scratch;
  const std::string path = WriteRecording(
      scratch, HeaderLine() +
                   RecordBytes("1", "R",
                               "\x1b[1;31mred\x1b[0m \x1b[30;42mon green"
                               "\x1b[0m \x1b[38;5;208mamber\x1b[0m\r\n"
                               "\x1b[7mreverse  \x1b[0m\r\n"
                               "\x1b[38;2;1;2;3mrgb"));
  tool::Run run = tool::RunTrc({"screen", path, "--ansi", "--height", "4"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tool::Lines(run.out),
            (Rows{"\x1b[0;1;31mred\x1b[0m \x1b[0;30;42mon green\x1b[0m "
                  "\x1b[0;38;5;208mamber\x1b[0m",
                  // Blanks in reverse video are kept, as they are seen.
                  "\x1b[0;7mreverse  \x1b[0m",
                  "\x1b[0;38;2;1;2;3mrgb\x1b[0m", ""}));
}

TEST(TrcScreen, AnsiShowsASequenceOfSixteenParametersAndNotOneOfSeventeen) {
  test::ScratchDirectory scratch;
  const std::string zeros = "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;";
  const std::string path = WriteRecording(
      scratch, HeaderLine() +
                   RecordBytes("1", "R",
                               "\x1b[" + zeros + "1mbold\x1b[0m\r\n"
                               "\x1b[0;" + zeros + "1mplain\r\n"));
  tool::Run run = tool::RunTrc({"screen", path, "--ansi", "--height", "3"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tool::Lines(run.out),
            (Rows{"\x1b[0;1mbold\x1b[0m", "plain", ""}));
}

TEST(TrcScreen, RecordingsOfOtherHostsAreDetectedAndSizedFromTheirData) {
  test::ScratchDirectory scratch;
  // GBK text and a request for 20x5 from the host's session.
  const std::string path = WriteRecording(
      scratch, HeaderLine() + RecordBytes("A", "R",
                                          "\x1b[8;5;20t\xD6\xD0\xCE\xC4 gbk "
                                          "12345678901234567890"));
  ExpectScreens(path, {
      {{}, {"中文 gbk 12345678901", "234567890", "", "", ""}},
      {{"--encoding", "utf-8"},
       {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD gbk 12345678901",
        "234567890", "", "", ""}},
      {{"--width", "30", "--height", "2"},
       {"中文 gbk 12345678901234567890", ""}},
  });
  // Without a request in the data: 80x24.
  const std::string plain = WriteRecording(
      scratch, HeaderLine() + RecordBytes("A", "R", "x"), "GR000001.trc");
  EXPECT_EQ(tool::Lines(tool::RunTrc({"screen", plain}).out).size(), 24u);
}

TEST(TrcScreen, ReplaysTheTagAskedForOrTheFirst) {
  test::ScratchDirectory scratch;
  const std::string path = WriteRecording(
      scratch, HeaderLine() + RecordBytes("2", "R", "two") +
                   RecordBytes("1", "R", "one") +
                   RecordBytes("2", "R", " again"));
  // Written at its records' time: the pause after the header hides no hour.
  tool::SetModifiedUtc8(path, "2024-03-01 08:05:07");
  EXPECT_EQ(tool::Lines(tool::RunTrc({"screen", path, "--height", "1"}).out),
            Rows{"two again"});
  EXPECT_EQ(tool::Lines(tool::RunTrc({"screen", path, "--height", "1",
                                      "--tag", "1"})
                            .out),
            Rows{"one"});
  // The asciicast holds every tag unless one is asked for.
  EXPECT_EQ(tool::Lines(tool::RunTrc({"export", path, "--format", "asciicast"})
                            .out)
                .size(),
            4u);
  const Rows tag_one = tool::Lines(
      tool::RunTrc({"export", path, "--format", "asciicast", "--tag", "1"})
          .out);
  ASSERT_EQ(tag_one.size(), 2u);
  EXPECT_EQ(tag_one[1], R"([309.0, "o", "one"])");
}

TEST(TrcScreen, WrongUsageAndRecordsPastTheEndGiveStatusTwo) {
  test::ScratchDirectory scratch;
  const std::string path = WriteRecording(scratch, Session());
  const std::vector<std::vector<std::string>> cases = {
      {"screen", path, "--at", "1", "--record", "2"},
      {"screen", path, "--at", "-1"},
      {"screen", path, "--record", "0"},
      {"screen", path, "--record", "6"},  // five entries
      {"screen", path, "--width", "0"},
      {"screen", path, "--encoding", "latin1"},
      {"screen", scratch / "GR000009.trc"},
  };
  tool::ExpectWrongUsage(cases);
}

TEST(TrcScreen, DamageIsShownAndGivesStatusOne) {
  test::ScratchDirectory scratch;
  // The length says 2, the data runs to the next marker.
  const std::string path = WriteRecording(
      scratch, HeaderLine() + RecordBytes("1", "R", "long data", "05:07", "2") +
                   RecordBytes("1", "R", "!"));
  tool::Run run = tool::RunTrc({"screen", path, "--height", "1"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(tool::Lines(run.out), Rows{"long data!"});
}

// ---- trc export --format text -------------------------------------------------

// The lines come in the order they left the screen: the full-screen
// program's when it ended, while the shell's were hidden behind it.
TEST(TrcExportText, IsEveryLineInTheOrderItLeftThenTheLastScreen) {
  test::ScratchDirectory scratch;
  const std::string path = WriteRecording(scratch, Session());
  const std::string out = scratch / "session.txt";
  tool::Run run =
      tool::RunTrc({"export", path, "--format", "text", "--output", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(test::ReadFile(out),
            "red plain 中文 é\n$ seq 10\n1\n2\n3\n4\n5\nfull screen\n"
            "  bottom\n6\n7\n8\n9\n10\n$\n$ exit\n");
  // An existing file is replaced only when asked.
  EXPECT_EQ(tool::RunTrc({"export", path, "--format", "text", "--output", out})
                .status,
            2);
  EXPECT_EQ(tool::RunTrc({"export", path, "--format=text", "--output", out,
                          "--overwrite"})
                .status,
            0);

  // GBK from another host comes out as UTF-8.
  const std::string gbk = WriteRecording(
      scratch, HeaderLine() + RecordBytes("1", "R", "\xD6\xD0\xCE\xC4\r\n"),
      "GR000001.trc");
  EXPECT_EQ(tool::RunTrc({"export", gbk, "--format", "text"}).out, "中文\n");
}

#else

TEST(TrcScreen, SaysItNeedsTheNativeBuild) {
  test::ScratchDirectory scratch;
  const std::string path = WriteRecording(scratch, Session());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"screen", path},
        std::vector<std::string>{"export", path, "--format", "text"}}) {
    tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("native build"), std::string::npos) << run.err;
  }
}

#endif

}  // namespace
