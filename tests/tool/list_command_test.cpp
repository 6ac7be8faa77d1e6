// trc list: its lines and JSON Lines on recordings sound and damaged, its
// exit statuses, and that it writes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

// Offsets in these fixtures: the header line is 54 bytes, and a record
// with a one-byte tag and a one-digit length text has a 13-byte head.
const std::string kFirst = RecordBytes("1", "S", "abc");  // 54 to 72

// A JSON line without the keys of the true time (clock, seconds, certain),
// which the tests of times below check.
std::string WithoutTimes(const std::string& line) {
  const std::size_t at = line.find(", \"clock\": ");
  return at == std::string::npos ? line : line.substr(0, at) + "}";
}

std::vector<std::string> WithoutTimes(const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (const std::string& line : lines) result.push_back(WithoutTimes(line));
  return result;
}

// "hh:mm:ss" of the record at "mm:ss" after a header line's "TIME=...".
std::string ClockAfter(const std::string& header, const std::string& time) {
  const std::size_t at = header.find("TIME=") + 16;
  const int hour = std::stoi(header.substr(at, 2));
  const int from = std::stoi(header.substr(at + 3, 2)) * 60 +
                   std::stoi(header.substr(at + 6, 2));
  const int to = std::stoi(time.substr(0, 2)) * 60 + std::stoi(time.substr(3, 2));
  const int seconds = hour * 3600 + from + (to - from + 3600) % 3600;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600 % 24,
                seconds / 60 % 60, seconds % 60);
  return text;
}

struct ListCase {
  const char* name;
  std::string recording;
  std::vector<std::string> json;
  int status;
};

TEST(TrcList, JsonLinesGiveEveryRecordAndTheDamageMet) {
  const std::string sound = kFirst + RecordBytes("A", "R", "hello");
  const std::string second_json =
      R"({"offset": 72, "tag": "A", "direction": "R", "length": 5, "time": "05:07", "damage": []})";
  const std::string first_json =
      R"({"offset": 54, "tag": "1", "direction": "S", "length": 3, "time": "05:07", "damage": []})";
  const ListCase cases[] = {
      {"sound", HeaderLine() + sound, {first_json, second_json}, 0},
      {"scrambled", HeaderLine("ENCRYPT=1") + tool::Scrambled(sound),
       {first_json, second_json}, 0},
      {"empty tag", HeaderLine() + RecordBytes("", "R", "x", "59:00"),
       {R"({"offset": 54, "tag": "", "direction": "R", "length": 1, "time": "59:00", "damage": []})"},
       0},
      {"empty length field",
       HeaderLine() + "\xFE\xFF" "1S--12-05:07\n" "0123456789ab\n\n",
       {R"({"offset": 54, "tag": "1", "direction": "S", "length": 12, "time": "05:07", "damage": ["length_repaired"]})"},
       1},
      {"length longer than the data",
       HeaderLine() + RecordBytes("1", "S", "abcdef", "05:07", "10") +
           RecordBytes("2", "R", "xy"),
       {R"({"offset": 54, "tag": "1", "direction": "S", "length": 10, "time": "05:07", "damage": ["wrong_length"], "real_length": 6})",
        R"({"offset": 76, "tag": "2", "direction": "R", "length": 2, "time": "05:07", "damage": []})"},
       1},
      {"length shorter than the data",
       HeaderLine() + RecordBytes("1", "S", "abcdefghij", "05:07", "6") +
           RecordBytes("2", "R", "xy"),
       {R"({"offset": 54, "tag": "1", "direction": "S", "length": 6, "time": "05:07", "damage": ["wrong_length"], "real_length": 10})",
        R"({"offset": 79, "tag": "2", "direction": "R", "length": 2, "time": "05:07", "damage": []})"},
       1},
      {"no data left: dropped",
       HeaderLine() + RecordBytes("1", "S", "", "05:07", "10") +
           RecordBytes("2", "R", "0123456789abc"),
       {R"({"offset": 54, "tag": "1", "direction": "S", "length": 10, "time": "05:07", "damage": ["wrong_length", "dropped"], "real_length": 0})",
        R"({"offset": 70, "tag": "2", "direction": "R", "length": 13, "time": "05:07", "damage": []})"},
       1},
      {"tag of four bytes",
       HeaderLine() + kFirst + RecordBytes("1234", "S", "abc"),
       {first_json,
        R"({"offset": 72, "tag": null, "direction": null, "length": null, "time": null, "damage": ["unreadable_head"]})"},
       1},
      {"no marker where the first record begins",
       HeaderLine() + "xx" + kFirst,
       {R"({"offset": 54, "tag": null, "direction": null, "length": null, "time": null, "damage": ["unreadable_head"], "skipped": 2})",
        R"({"offset": 56, "tag": "1", "direction": "S", "length": 3, "time": "05:07", "damage": []})"},
       1},
      {"end of file inside the data",
       HeaderLine() + kFirst + "\xFE\xFF" "2R-10-05:07\nabcd",
       {first_json,
        R"({"offset": 72, "tag": null, "direction": null, "length": null, "time": null, "damage": ["end_of_file"]})"},
       1},
      {"end of file inside the head",
       HeaderLine() + kFirst + "\xFE\xFF" "2R-1",
       {first_json,
        R"({"offset": 72, "tag": null, "direction": null, "length": null, "time": null, "damage": ["end_of_file"]})"},
       1},
      {"end of file inside the trailer",
       HeaderLine() + kFirst + RecordBytes("A", "R", "hello").substr(0, 19),
       {first_json,
        R"({"offset": 72, "tag": "A", "direction": "R", "length": 5, "time": "05:07", "damage": ["end_of_file"]})"},
       1},
      {"stray byte after the last record", HeaderLine() + kFirst + "x",
       {first_json,
        R"({"offset": 72, "tag": null, "direction": null, "length": null, "time": null, "damage": ["end_of_file"]})"},
       1},
      {"header line only", HeaderLine(), {}, 0},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, c.recording);
    tool::Run run = tool::RunTrc({"list", path, "--json"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(WithoutTimes(tool::Lines(run.out)), c.json);
    EXPECT_EQ(run.err, "");
    // Nothing is written beside the recording, whatever was met.
    EXPECT_EQ(test::ListDirectory(scratch.path()),
              std::vector<std::string>{"GR000000.trc"});
  }
}

TEST(TrcList, TextShowsOneLinePerRecordWithTheDamageInWords) {
  const std::string recording =
      HeaderLine() + "\xFE\xFF" "12S--3-05:07\nabc\n\n" +  // at 54
      RecordBytes("", "R", "abcdef", "06:59", "10") +      // at 74
      RecordBytes("1", "S", "", "07:00", "10") +           // at 95
      RecordBytes("A", "R", "0123456789abc") +             // at 111
      "\xFE\xFF" "AR-40-07:01\nabcd";                      // at 140
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  // Its pauses of 1 min 52 s and 58 min 07 s hide no hour: the file was
  // written last at the time its records tell.
  tool::SetModifiedUtc8(path, "2024-03-01 09:05:07");
  tool::Run run = tool::RunTrc({"list", path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(tool::Lines(run.out),
            (std::vector<std::string>{
                "        54  12   S      3  08:05:07  empty length field repaired",
                "        74  -    R     10  08:06:59  wrong length: real length 6",
                "        95  1    S     10  08:07:00  wrong length: no data, dropped",
                "       111  A    R     13  09:05:07",
                "       140  -    -      -  -  end of file inside the record",
            }));
}

TEST(TrcList, RecordingsOfTheLibraryAreSound) {
  const std::vector<tool::Data> records = {
      {"1", "S", "ls\r"},
      {"1", "R", "ls\r\n\x1b[34mnotes\x1b[0m\r\n$ "},
      {"", "R", "\xFE\xFF\n\n"},
      {"12", "S", std::string(3000, 'x')},
  };
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    std::string time;
    const std::string bytes = tool::RecordWithLibrary(records, flag, &time);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, bytes);
    tool::Run run = tool::RunTrc({"list", path});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string clock = ClockAfter(bytes, time);
    // The header line is 56 bytes with the version text "tool test".
    EXPECT_EQ(tool::Lines(run.out),
              (std::vector<std::string>{
                  "        56  1    S      3  " + clock,
                  "        74  1    R     22  " + clock,
                  "       112  -    R      4  " + clock,
                  "       130  12   S   3000  " + clock,
              }));
  }
}

TEST(TrcList, AHeaderWithoutScramblingFlagIsReadUnscrambledAndNoted) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine("SCRAMBLE=1") + kFirst);
  tool::Run run = tool::RunTrc({"list", path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(tool::Lines(run.out).size(), 1u);
  EXPECT_NE(run.err.find("no ENCRYPT= flag"), std::string::npos) << run.err;
  EXPECT_EQ(tool::Lines(run.err).size(), 1u);
}

struct UnreadableCase {
  const char* name;
  std::string contents;  // of the file named; none when missing
  bool directory;
  std::string message;
  bool held = false;  // open elsewhere without sharing (Windows)
};

TEST(TrcList, ARecordingThatCannotBeReadGivesStatusTwoAndOneLine) {
  const UnreadableCase cases[] = {
      {"missing", "", false, "': No such file or directory"},
      {"a directory", "", true, "': Is a directory"},
      {"empty", std::string(), false, ""},
      {"no recording", "just some text\nand more\n", false,
       "no header line"},
      {"header longer than 100 bytes",
       "TIME=2024-03-01 07:59:58|TRVERSION=" + std::string(60, 'v') +
           "|ENCRYPT=0\n\n",
       false, "no header line"},
#ifdef _WIN32
      {"held without sharing", HeaderLine() + kFirst, false,
       "': In use by another program", true},
#endif
  };
  for (const UnreadableCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    if (c.directory) {
      test::MakeDirectory(path);
    } else if (std::string(c.name) != "missing") {
      test::WriteFile(path, c.contents);
    }
    std::unique_ptr<test::ExclusiveHold> hold;
    if (c.held) hold.reset(new test::ExclusiveHold(path));
    for (const char* json : {"", "--json"}) {
      std::vector<std::string> args = {"list", path};
      if (*json) args.push_back(json);
      tool::Run run = tool::RunTrc(args);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      ASSERT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
      EXPECT_EQ(run.err.compare(0, 10, "trc list: "), 0) << run.err;
      EXPECT_NE(run.err.find(c.message.empty() ? "no header line" : c.message),
                std::string::npos)
          << run.err;
    }
  }
}

}  // namespace
