// trc export: the asciicast header and event lines, the times from the
// header line and the record heads, the conversion of the data to UTF-8
// and its JSON escapes; and that asciinema plays what it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/json.h"
#include "read/record_time.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "read/text_encoding.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;
using trlog::reading::CalendarTime;

// ---- The times --------------------------------------------------------------

struct UnixTimeCase {
  CalendarTime utc8;
  long long unix_time;
};

TEST(UnixTimeOfUtc8, IsTheSameInstantEightHoursEarlierOnTheUtcCalendar) {
  const UnixTimeCase cases[] = {
      {{1970, 1, 1, 8, 0, 0}, 0},
      {{2024, 3, 1, 7, 59, 58}, 1709251198},  // back into a leap day
      {{2025, 1, 1, 5, 0, 0}, 1735678800},    // back into the old year
      {{2023, 3, 1, 0, 0, 0}, 1677600000},    // back into a 28th February
      {{2000, 3, 1, 3, 0, 0}, 951850800},     // 2000 is a leap year
      {{2000, 1, 1, 0, 0, 0}, 946656000},
      {{2024, 3, 1, 10, 58, 30}, 1709261910},  // no date carried
  };
  for (const UnixTimeCase& c : cases) {
    EXPECT_EQ(trc::UnixTimeOfUtc8(c.utc8), c.unix_time)
        << c.utc8.year << "-" << c.utc8.month << "-" << c.utc8.day << " "
        << c.utc8.hour;
  }
}

TEST(ParseHeaderTime, ReadsTheTimeOfAHeaderLineAndRefusesOthers) {
  CalendarTime time = {};
  ASSERT_TRUE(trc::ParseHeaderTime(HeaderLine().c_str(), &time));
  EXPECT_EQ(time.year, 2024);
  EXPECT_EQ(time.month, 3);
  EXPECT_EQ(time.day, 1);
  EXPECT_EQ(time.hour, 7);
  EXPECT_EQ(time.minute, 59);
  EXPECT_EQ(time.second, 58);
  for (const char* bad :
       {"2024-13-01 07:59:58", "2023-02-29 07:59:58", "2024-03-01 24:00:00",
        "2024-3-01 07:59:58", "2024-03-01T07:59:58", "-03-01 07:59:58"}) {
    EXPECT_FALSE(
        trc::ParseHeaderTime(HeaderLine("ENCRYPT=0", bad).c_str(), &time))
        << bad;
  }
  EXPECT_FALSE(trc::ParseHeaderTime("TRVERSION=x|ENCRYPT=0\n\n", &time));
}

TEST(RecordClock, CountsFromTheStartAndSeesTheHourMoveOn) {
  struct Step {
    const char* minute;
    const char* second;
    long long seconds;
  };
  // From the header's 58:30.
  const Step steps[] = {
      {"58", "30", 0},    {"59", "59", 89},   {"00", "05", 95},
      {"00", "05", 95},   {"30", "00", 1890}, {"10", "00", 4290},
      {"1x", "00", 4290},  // no time: the one before
      {"61", "00", 4290}, {"10", "01", 4291},
  };
  trc::RecordClock clock(58, 30);
  for (const Step& step : steps) {
    EXPECT_EQ(clock.SecondsAt(step.minute, step.second), step.seconds)
        << step.minute << ":" << step.second;
  }
  // A first record earlier in the hour than the header: the hour has moved.
  trc::RecordClock late(59, 59);
  EXPECT_EQ(late.SecondsAt("00", "01"), 2);
  // Without a header time the first record is the start.
  trc::RecordClock untimed;
  EXPECT_EQ(untimed.SecondsAt("xx", "00"), 0);
  EXPECT_EQ(untimed.SecondsAt("20", "00"), 0);
  EXPECT_EQ(untimed.SecondsAt("20", "09"), 9);
}

// ---- The text ---------------------------------------------------------------

struct ConversionCase {
  const char* name;
  trc::Encoding encoding;
  std::vector<std::string> pieces;
  std::vector<std::string> expected;  // after each piece, then after Finish
};

TEST(TextConverter, CarriesACharacterSplitBetweenPiecesAndReplacesBadBytes) {
  const trc::Encoding gbk = trc::Encoding::kGbk, utf8 = trc::Encoding::kUtf8;
  const ConversionCase cases[] = {
      {"GBK whole", gbk, {"a\xD6\xD0\xCE\xC4z"}, {"a中文z", ""}},
      {"GBK split",
       gbk,
       {"a\xD6", "\xD0\xCE", "\xC4z"},
       {"a", "中", "文z", ""}},
      {"GBK euro sign", gbk, {"\x80"}, {"€", ""}},
      {"GBK 0xFF",
       gbk,
       {"a\xFF"
        "b"},
       {"a\xEF\xBF\xBD"
        "b",
        ""}},
      {"GBK lead byte before a line feed",
       gbk,
       {"\xD6\n"},
       {"\xEF\xBF\xBD\n", ""}},
      {"GBK lead byte at the end", gbk, {"ok\xD6"}, {"ok", "\xEF\xBF\xBD"}},
      {"GBK escape sequences",
       gbk,
       {"\x1b[31m\xB1\xED\x1b[0m"},
       {"\x1b[31m表\x1b[0m", ""}},
      {"UTF-8 split",
       utf8,
       {"caf\xC3", "\xA9 \xE4\xB8", "\xAD"},
       {"caf", "é ", "中", ""}},
      {"UTF-8 cut off by ASCII",
       utf8,
       {"\xE4\xB8"
        "a"},
       {"\xEF\xBF\xBD"
        "a",
        ""}},
      {"UTF-8 overlong", utf8, {"\xC0\x80"}, {"\xEF\xBF\xBD\xEF\xBF\xBD", ""}},
      {"UTF-8 surrogate",
       utf8,
       {"\xED\xA0\x80"},
       {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ""}},
      {"UTF-8 four bytes at the end",
       utf8,
       {"\xF0\x9F\x98"},
       {"", "\xEF\xBF\xBD"}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    trc::TextConverter converter(c.encoding);
    std::vector<std::string> got;
    for (const std::string& piece : c.pieces) {
      std::string out;
      converter.Convert(piece.data(), piece.size(), &out);
      got.push_back(out);
    }
    std::string out;
    converter.Finish(&out);
    got.push_back(out);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(AppendJsonString, EscapesWhatJsonRequires) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain 中文", "\"plain 中文\""},
      {"\"q\" \\ /", "\"\\\"q\\\" \\\\ /\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {test::Bytes("\x1b[0m\x01\x1f\x7f\0"),
       "\"\\u001b[0m\\u0001\\u001f\\u007f\\u0000\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    std::string out;
    trc::AppendJsonString(&out, c.first);
    EXPECT_EQ(out, c.second);
  }
}

// ---- trc export -------------------------------------------------------------

std::string WriteRecording(const test::ScratchDirectory& scratch,
                           const std::string& bytes) {
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, bytes);
  return path;
}

TEST(TrcExport, WritesAHeaderAndOneEventPerRecord) {
  // 10:58:30 on the UTC+8 clock is 02:58:30 UTC.
  const std::string recording =
      HeaderLine("ENCRYPT=1", "2024-03-01 10:58:30") +
      tool::Scrambled(RecordBytes("1", "R", "$ ", "58:30") +
                      RecordBytes("1", "S", "ls\r", "59:59") +
                      RecordBytes("1", "R", "a\xD6", "00:05") +  // 中 begins
                      RecordBytes("1", "S", "\xD6", "00:05") +  // each a stream
                      RecordBytes("2", "R", "\xFF", "00:05") +  // of its own
                      RecordBytes("1", "R", "\xD0\r\n", "30:00") +
                      RecordBytes("1", "R", "\"\\\t\x1b[0m\x07", "10:00") +
                      RecordBytes("1", "R", "", "10:01"));
  // The file was last written with its last record: the records' pauses
  // hide no hour.
  test::ScratchDirectory scratch;
  const std::string path = WriteRecording(scratch, recording);
  tool::SetModifiedUtc8(path, "2024-03-01 12:10:01");
  // What was typed (S), which may hold passwords, only with --input.
  const std::vector<std::string> typed = {
      R"({"version": 2, "width": 80, "height": 24, "timestamp": 1709261910})",
      R"([0.0, "o", "$ "])",
      R"([89.0, "i", "ls\r"])",
      R"([95.0, "o", "a"])",
      R"([95.0, "i", ""])",
      R"([95.0, "o", "�"])",
      R"([1890.0, "o", "中\r\n"])",
      R"([4290.0, "o", "\"\\\t\u001b[0m\u0007"])",
      R"([4291.0, "o", ""])",
      // The character left incomplete at the end.
      R"([4291.0, "i", "�"])",
  };
  std::vector<std::string> received;
  for (const std::string& line : typed) {
    if (line.find(R"(, "i", )") == std::string::npos) received.push_back(line);
  }
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] =
      {{{}, received}, {{"--input"}, typed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first));
    std::vector<std::string> args = {"export", path, "--format", "asciicast"};
    args.insert(args.end(), c.first.begin(), c.first.end());
    const tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tool::Lines(run.out), c.second);
  }
}

TEST(TrcExport, TakesTheEncodingTheSizeAndTheOutputFileAsked) {
  const std::string recording = HeaderLine("ENCRYPT=0", "2024-03-01 07:59:58") +
                                RecordBytes("", "R", "caf\xC3", "59:58") +
                                RecordBytes("", "R", "\xA9\xD6\xD0", "00:01");
  test::ScratchDirectory scratch;
  const std::string cast = scratch / "out.cast";
  tool::Run run =
      tool::RunTrc({"export", WriteRecording(scratch, recording),
                    "--format=asciicast", "--encoding", "utf-8", "--width",
                    "132", "--height=50", "--output", cast});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      tool::Lines(test::ReadFile(cast)),
      (std::vector<std::string>{
          R"({"version": 2, "width": 132, "height": 50, "timestamp": 1709251198})",
          R"([0.0, "o", "caf"])",
          R"([3.0, "o", "é�"])",
          // The lead byte left at the end.
          R"([3.0, "o", "�"])",
      }));
}

// --width and --height set the size at the start, over the start's size
// that the session facts hold: no event of the start's size undoes them,
// and the resizes recorded after the start still come.
TEST(TrcExport, TheSizeAskedHoldsFromTheStartUntilARecordedResize) {
  const std::string recording =
      HeaderLine("ENCRYPT=0", "2024-03-01 07:59:58") +
      RecordBytes("~TF", "R",
                  "TRC-SESSION columns=40 rows=8 encoding=UTF-8 tag=1\n",
                  "59:58") +
      RecordBytes("1", "R", "hello", "59:58") +
      RecordBytes("~TF", "R", "TRC-SESSION columns=30 rows=6 tag=1\n",
                  "00:01") +
      RecordBytes("1", "R", "after", "00:02");
  struct Case {
    std::vector<std::string> options;
    std::string header;
  };
  const Case cases[] = {
      {{}, R"({"version": 2, "width": 40, "height": 8, "timestamp": 1709251198})"},
      {{"--width", "100", "--height", "40"},
       R"({"version": 2, "width": 100, "height": 40, "timestamp": 1709251198})"},
      {{"--width", "100"},
       R"({"version": 2, "width": 100, "height": 8, "timestamp": 1709251198})"},
      {{"--height", "40"},
       R"({"version": 2, "width": 40, "height": 40, "timestamp": 1709251198})"},
  };
  test::ScratchDirectory scratch;
  const std::string path = WriteRecording(scratch, recording);
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::PrintToString(row.options));
    std::vector<std::string> args = {"export", path, "--format", "asciicast"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tool::Lines(run.out), (std::vector<std::string>{
                                        row.header,
                                        R"([0.0, "o", "hello"])",
                                        R"([3.0, "r", "30x6"])",
                                        R"([4.0, "o", "after"])",
                                    }));
  }
}

TEST(TrcExport, WithoutAHeaderTimeCountsFromTheFirstRecord) {
  const std::string recording = "TRVERSION=x|ENCRYPT=0\n\n" +
                                RecordBytes("1", "R", "a", "20:00") +
                                RecordBytes("1", "R", "b", "20:09");
  test::ScratchDirectory scratch;
  tool::Run run = tool::RunTrc(
      {"export", WriteRecording(scratch, recording), "--format", "asciicast"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tool::Lines(run.out),
            (std::vector<std::string>{
                R"({"version": 2, "width": 80, "height": 24})",
                R"([0.0, "o", "a"])",
                R"([9.0, "o", "b"])",
            }));
}

TEST(TrcExport, WrongUsageGivesOneLineAndStatusTwo) {
  test::ScratchDirectory scratch;
  const std::string path =
      WriteRecording(scratch, HeaderLine() + RecordBytes("1", "R", "x"));
  const std::vector<std::vector<std::string>> cases = {
      {"export", path},
      {"export", path, "--format", "json"},
      {"export", path, "--format", "asciicast", "--encoding", "latin1"},
      {"export", path, "--format", "asciicast", "--width", "0"},
      {"export", path, "--format", "asciicast", "--height", "24x"},
      {"export", path, "--format", "asciicast", "--output",
       test::Join(scratch / "missing", "out.cast")},
      {"export", scratch / "GR000001.trc", "--format", "asciicast"},
  };
  tool::ExpectWrongUsage(cases);
}

TEST(TrcExport, AnOptionOfAnotherFormatIsWrongUsageNamingItsFormats) {
  test::ScratchDirectory scratch;
  const std::string path =
      WriteRecording(scratch, HeaderLine() + RecordBytes("1", "R", "x"));
  struct OptionCase {
    const char* format;
    const char* option;
    const char* message;
  };
  const OptionCase cases[] = {
      {"asciicast", "--times", "--times applies only to --format text, not "
                               "asciicast"},
      {"html", "--times", "--times applies only to --format text, not html"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.option);
    const tool::Run run =
        tool::RunTrc({"export", path, "--format", c.format, c.option});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("trc export: ") + c.message +
                           " (see 'trc export --help')\n");
  }
}

#ifndef _WIN32

// What asciinema prints when it plays a file without a terminal.
bool AsciinemaPlays(const std::string& cast, std::string* output) {
  return test::RunShell(
             "asciinema play -i 0.1 '" + cast + "' </dev/null 2>/dev/null",
             output) == 0;
}

TEST(TrcExport, AsciinemaPlaysTheExportedFileAsTheTerminalShowedIt) {
  if (test::RunShell("asciinema --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "asciinema is not installed";
  }
  struct Session {
    const char* encoding;
    std::vector<tool::Data> records;
    std::string shown;  // the R stream as the terminal showed it
  };
  const Session sessions[] = {
      {"utf-8",
       {{"1", "R", "$ "},
        {"1", "S", "ls\r"},
        {"1", "R", "ls\r\n\x1b[1;34mnotes\x1b[0m  \x1b[32mrun.sh\x1b[0m\r\n"},
        {"1", "R", "\xE4\xB8"},
        {"1", "R", "\xAD\xE6\x96\x87 \"quoted\" \\ \t\r\n$ "},
        {"1", "S", "exit\r"}},
       "$ ls\r\n\x1b[1;34mnotes\x1b[0m  \x1b[32mrun.sh\x1b[0m\r\n"
       "中文 \"quoted\" \\ \t\r\n$ "},
      {"gbk",
       {{"1", "R", "\x1b[33m\xD6"}, {"1", "R", "\xD0\xCE\xC4\x1b[0m\r\n"}},
       "\x1b[33m中文\x1b[0m\r\n"},
  };
  for (const Session& session : sessions) {
    SCOPED_TRACE(session.encoding);
    std::string time;
    test::ScratchDirectory scratch;
    const std::string path = WriteRecording(
        scratch, tool::RecordWithLibrary(session.records, 1, &time));
    const std::string cast = scratch / "session.cast";
    tool::Run run =
        tool::RunTrc({"export", path, "--format", "asciicast", "--encoding",
                      session.encoding, "--output", cast});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string played;
    ASSERT_TRUE(AsciinemaPlays(cast, &played)) << test::ReadFile(cast);
    EXPECT_EQ(played, session.shown);
  }
}

#endif

}  // namespace
