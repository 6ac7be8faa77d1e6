// trc split against TrSplitFile: the same outputs byte for byte and the
// same log entries, on recordings sound and damaged, in every split mode;
// then what trc split reports and its exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/messages.h"
#ifndef _WIN32
#include <unistd.h>
#endif

#include "read/text_encoding.h"
#include "read_on_cases.h"
#include "support/test_support.h"
#include "tool_test_support.h"
#include "trlog.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using tool::HeaderLine;
using tool::RecordBytes;
using Tree = std::map<std::string, std::string>;

const std::string kRecordingName = "GR000000.trc";
using test::kLogName;

// Every entry below the scratch directory, the error log apart, since its
// entries carry times.
Tree TreeOf(const test::ScratchDirectory& scratch) {
  Tree tree = test::ReadTree(scratch.path());
  for (auto entry = tree.begin(); entry != tree.end();) {
    const std::size_t slash = entry->first.rfind('/');
    const bool log = entry->first.substr(slash + 1) == kLogName;
    entry = log ? tree.erase(entry) : std::next(entry);
  }
  return tree;
}

std::vector<std::string> LogOf(const test::ScratchDirectory& scratch) {
  return test::LogMessages(test::ReadFile(scratch / kLogName));
}

using test::AsLibraryNamesIt;

// Texts with the scratch directory, which a message may name, as "DIR".
std::vector<std::string> WithoutDirectory(
    std::vector<std::string> texts, const test::ScratchDirectory& scratch) {
  const std::string directory = AsLibraryNamesIt(scratch.path());
  for (std::string& text : texts) {
    for (std::size_t at; (at = text.find(directory)) != std::string::npos;) {
      text.replace(at, directory.size(), "DIR");
    }
  }
  return texts;
}

int LibrarySplit(const std::string& path, int mode) {
  return TrSplitFile(test::WritableText(path).get(), mode);
}

// Data of n bytes without a record marker in it.
std::string Filler(std::size_t n) {
  std::string data;
  for (std::size_t i = 0; i < n; ++i) data += "abc-SR\n"[i % 7];
  return data;
}

struct Recording {
  std::string name;
  std::string bytes;
};

std::vector<Recording> Recordings() {
  std::vector<tool::Data> mixed = {
      {"1", "S", "ls\r"},
      {"1", "R", "ls\r\nnotes\r\n$ "},
      {"A", "R", "\xFE\xFF\n\nline\n"},
      {"", "S", "q"},
      {"12", "R", ""},
      {"1", "R", Filler(5000)},
  };
  std::vector<tool::Data> many_tags;
  for (int i = 0; i < 45; ++i) {
    many_tags.push_back({std::to_string(i), i % 2 ? "S" : "R", Filler(i)});
    many_tags.push_back({std::to_string(i), i % 2 ? "R" : "S", "x"});
  }
  // Tags that name one file: in other case (on Windows), and with bytes a
  // file name may not hold, which become '_'; more of them than handles
  // are kept, wrong lengths taken back among them.
  std::vector<tool::Data> colliding;
  for (int i = 0; i < 40; ++i) {
    const std::string letter(1, static_cast<char>('a' + i % 26));
    colliding.push_back({letter, "R", "lower"});
    colliding.push_back({std::string(1, static_cast<char>('A' + i % 26)), "R",
                         "upper"});
    colliding.push_back({i % 2 ? "x?" : "x*", "S", Filler(i)});
  }
  std::string time;
  const std::string first = RecordBytes("1", "S", "abc");
  // A repair logged per record, 1,000 entries: more than 64 KiB of log,
  // more than trc split gathers before it writes them.
  std::string repaired = HeaderLine();
  for (int i = 0; i < 1000; ++i) {
    repaired += RecordBytes("1", "R", "data " + std::to_string(i), "05:07", "3");
  }
  repaired += first;
  std::vector<Recording> recordings = {
      {"tags that name one file", tool::RecordWithLibrary(colliding, 0, &time)},
      {"tags that name one file, wrong lengths",
       HeaderLine() + RecordBytes("a", "R", "abcdef", "05:07", "3") +
           RecordBytes("A", "R", "xyz") +
           RecordBytes("a", "R", "abcdef", "05:07", "9") +
           RecordBytes("A", "S", "12")},
      {"library, unscrambled", tool::RecordWithLibrary(mixed, 0, &time)},
      {"library, scrambled", tool::RecordWithLibrary(mixed, 1, &time)},
      {"library, more outputs than handles kept",
       tool::RecordWithLibrary(many_tags, 1, &time)},
      {"header line only", HeaderLine("ENCRYPT=1")},
      {"empty length fields", HeaderLine() + first +
                                  "\xFE\xFF"
                                  "2R---7-05:07\nabcdefg\n\n" +
                                  "\xFE\xFF"
                                  "1S--12-05:07\n" +
                                  Filler(12) + "\n\n"},
      {"empty length field, five digits", HeaderLine() + first +
                                              "\xFE\xFF"
                                              "2R--12345-05:07\nabc\n\n"},
      {"length longer than the data",
       HeaderLine() + RecordBytes("1", "S", "abcdef", "05:07", "10") + first},
      {"length shorter than the data",
       HeaderLine() + first +
           RecordBytes("2", "R", "abcdefghij", "05:07", "6") + first},
      {"more log entries than are gathered at once", repaired},
      {"no data left", HeaderLine() + RecordBytes("1", "S", "", "05:07", "10") +
                           RecordBytes("2", "R", Filler(13))},
      {"marker across two chunks of the search",
       HeaderLine() + RecordBytes("1", "R", Filler(97), "05:07", "5") + first},
      {"marker in the second chunk",
       HeaderLine() + RecordBytes("1", "R", Filler(98), "05:07", "5") + first},
      {"no marker after a wrong length",
       HeaderLine() + first + RecordBytes("2", "R", Filler(30), "05:07", "5")},
      {"wrong length, scrambled",
       HeaderLine("ENCRYPT=1") +
           tool::Scrambled(first +
                           RecordBytes("2", "R", Filler(40), "05:07", "20") +
                           first)},
      {"tag of four bytes",
       HeaderLine() + first + RecordBytes("1234", "S", "x")},
      {"no marker where the first record begins", HeaderLine() + "xx" + first},
      {"end of file inside the data", HeaderLine() + first +
                                          "\xFE\xFF"
                                          "2R-10-05:07\nabcd"},
      {"end of file inside the trailer",
       HeaderLine() + first + RecordBytes("2", "R", "abcd").substr(0, 17)},
      {"stray byte", HeaderLine() + first + "x"},
      {"no scrambling flag", HeaderLine("SCRAMBLE=1") + first},
      {"blank before the equals sign",
       HeaderLine("ENCRYPT =1") + tool::Scrambled(first + first)},
  };
  // Lengths past the end and doubled markers, where the readers read
  // otherwise than the split. A doubled marker's tag begins with the
  // marker's bytes, which a name on Windows cannot hold: there the library
  // logs that it cannot create the output, and trc fails the split.
  for (const tool::ReadOnCase& c : tool::ReadOnCases()) {
#ifdef _WIN32
    if (c.records.find("\xFE\xFF\xFE\xFF") != std::string::npos) continue;
#endif
    recordings.push_back({c.name, HeaderLine() + c.records});
  }
  return recordings;
}

const char* const kModeNames[] = {"tag", "stream", "plain"};

// A line of English, indented by two, that glosses a logged message.
bool IsGloss(const std::string& line) {
  if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') {
    return false;
  }
  for (char c : line) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

TEST(TrcSplit, WritesWhatTrSplitFileWritesInEveryMode) {
  for (const Recording& recording : Recordings()) {
    for (int mode = 0; mode < 3; ++mode) {
      // The second round splits into the outputs of the first.
      for (int rounds = 1; rounds <= (mode == 0 ? 2 : 1); ++rounds) {
        SCOPED_TRACE(std::string(recording.name) + ", mode " +
                     kModeNames[mode] + ", rounds " + std::to_string(rounds));
        test::ScratchDirectory library, tool;
        test::WriteFile(library / kRecordingName, recording.bytes);
        test::WriteFile(tool / kRecordingName, recording.bytes);
        std::vector<std::string> shown;
        int status = 0;
        for (int round = 0; round < rounds; ++round) {
          ASSERT_EQ(LibrarySplit(library / kRecordingName, mode), 1);
          std::vector<std::string> args = {"split", tool / kRecordingName,
                                           "--mode", kModeNames[mode]};
          if (round > 0) args.push_back("--append");
          tool::Run run = tool::RunTrc(args);
          ASSERT_LE(run.status, 1) << run.err;
          status = std::max(status, run.status);
          EXPECT_EQ(run.err, "");
          // The report ends with the entries it logged, each as its
          // English meaning, then the text as UTF-8.
          std::vector<std::string> lines = tool::Lines(run.out);
          auto logged = lines.begin();
          while (logged != lines.end() &&
                 logged->compare(0, 10, "Logged to ")) {
            ++logged;
          }
          if (logged != lines.end()) ++logged;
          for (; logged != lines.end(); ++logged) {
            EXPECT_TRUE(IsGloss(*logged)) << *logged;
            if (++logged == lines.end()) break;
            shown.push_back(*logged);
          }
        }
        EXPECT_EQ(TreeOf(tool), TreeOf(library));
        const std::vector<std::string> log = LogOf(tool);
        EXPECT_EQ(WithoutDirectory(log, tool),
                  WithoutDirectory(LogOf(library), library));
        std::vector<std::string> expected_shown;
        bool only_ends = true;
        for (const std::string& message : log) {
          std::string text = trc::GbkToUtf8(message);
          while (!text.empty() && text.back() == '\n') text.pop_back();
          expected_shown.push_back("    " + text);
          only_ends = only_ends && message == trlog::messages::kEndOfFileReached;
        }
        EXPECT_EQ(shown, expected_shown);
        // Anything logged but the end of the recording is damage.
        EXPECT_EQ(status, only_ends ? 0 : 1);
      }
    }
  }
}

TEST(TrcSplit, ReportsTheOutputsTheRecordCountAndTheLogEntries) {
  std::string time;
  const std::string sound = tool::RecordWithLibrary(
      {{"1", "S", "ls\r"}, {"2", "R", "two"}, {"1", "R", "ls\r\n"}}, 1, &time);
  // The first record says 6 bytes and holds 10: it is taken back and taken
  // again, and still counts once.
  const std::string wrong_length =
      HeaderLine() + RecordBytes("1", "S", "abcdefghij", "05:07", "6") +
      RecordBytes("2", "R", "abc");
  // Each logged entry shows as its English gloss and its own text.
  const std::vector<std::string> end = {
      "  the end of the recording (logged at every end)",
      "    读文件出错，可能已经到达文件尾部。"};
  const std::vector<std::string> longer = {
      "  record 1 was 4 bytes longer than its head said; corrected",
      "    源文件数据第1条数据记录发生错误,实际数据长度比记录长度长4字节,"
      "文件恢复完成，继续分析剩余数据."};
  struct ReportCase {
    const char* name;
    const std::string& bytes;
    const char* mode;
    std::vector<std::string> outputs;
    const char* written;
    std::vector<std::vector<std::string>> logged;
    int status;  // 1 when damage was logged
  };
  const ReportCase cases[] = {
      {"sound", sound, "tag",
       {"  GR000000_1.trc: 2 records", "  GR000000_2.trc: 1 record"},
       "3 records written", {end}, 0},
      {"sound", sound, "stream",
       {"  GR000000_1_S.trc: 1 record", "  GR000000_2_R.trc: 1 record",
        "  GR000000_1_R.trc: 1 record"},
       "3 records written", {end}, 0},
      {"sound", sound, "plain", {"  GR000000.trc: 3 records"},
       "3 records written", {end}, 0},
      {"wrong length", wrong_length, "tag",
       {"  GR000000_1.trc: 1 record", "  GR000000_2.trc: 1 record"},
       "2 records written", {longer, end}, 1},
      {"wrong length", wrong_length, "stream",
       {"  GR000000_1_S.trc: 1 record", "  GR000000_2_R.trc: 1 record"},
       "2 records written", {longer, end}, 1},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.mode);
    test::ScratchDirectory scratch;
    const std::string path = scratch / kRecordingName;
    test::WriteFile(path, c.bytes);
    tool::Run run = tool::RunTrc({"split", path, "--mode", c.mode});
    ASSERT_EQ(run.status, c.status) << run.err;
    std::vector<std::string> expected = {
        "Split " + AsLibraryNamesIt(path) + " (mode " + c.mode + ") into " +
        AsLibraryNamesIt(scratch / "GR000000") + test::Separator()};
    expected.insert(expected.end(), c.outputs.begin(), c.outputs.end());
    expected.push_back(c.written);
    expected.push_back("Logged to " + (scratch / kLogName) + ":");
    for (const std::vector<std::string>& entry : c.logged) {
      expected.insert(expected.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(tool::Lines(run.out), expected);
  }
}

TEST(TrcSplit, ShowsProgressOnlyOnATerminalAndOnlyForALargeRecording) {
  std::string time;
  const std::string small =
      tool::RecordWithLibrary({{"1", "R", "small"}}, 0, &time);
  // Over 4 MiB.
  const std::string large = tool::RecordWithLibrary(
      std::vector<tool::Data>(1100, {"1", "R", Filler(4000)}), 0, &time);
  struct ProgressCase {
    const char* name;
    const std::string& recording;
    bool terminal;
    bool bar;
    const char* written;
  };
  const ProgressCase cases[] = {
      {"large, not a terminal", large, false, false,
       "\n1100 records written\n"},
#ifndef _WIN32
      {"large, on a terminal", large, true, true, "\n1100 records written\n"},
      {"small, on a terminal", small, true, false, "\n1 record written\n"},
#endif
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / kRecordingName;
    test::WriteFile(path, c.recording);
    const std::vector<std::string> args = {"split", path};
#ifndef _WIN32
    const auto started = std::chrono::steady_clock::now();
    tool::Run run =
        c.terminal ? tool::RunTrcOnTerminal(args) : tool::RunTrc(args);
    const double seconds = std::chrono::duration<double>(
                               std::chrono::steady_clock::now() - started)
                               .count();
#else
    tool::Run run = tool::RunTrc(args);
#endif
    EXPECT_EQ(run.status, 0);
    if (c.bar) {
      EXPECT_EQ(run.err.compare(0, 2, "\r["), 0) << run.err;
      EXPECT_NE(run.err.find("%"), std::string::npos);
      // Drawn at most ten times a second, then cleared.
      std::size_t draws = 0;
      for (std::size_t at = 0;
           (at = run.err.find("\r[", at)) != std::string::npos; ++at) {
        ++draws;
      }
#ifndef _WIN32
      EXPECT_LE(draws, 1 + static_cast<std::size_t>(seconds * 10));
#endif
      EXPECT_EQ(run.err.back(), '\r');
    } else {
      EXPECT_EQ(run.err, "");
    }
    // The report on standard output is the same either way.
    EXPECT_NE(run.out.find(c.written), std::string::npos) << run.out;
  }
}

TEST(TrcSplit, NothingWrittenIsSaidSo) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  // A plain copy of an unscrambled recording is not made.
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "S", "abc"));
  tool::Run run = tool::RunTrc({"split", path, "--mode", "plain"});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = tool::Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0], "Split " + AsLibraryNamesIt(path) +
                          " (mode plain): no output written");
  EXPECT_EQ(lines[1], "0 records written");
  EXPECT_EQ(lines[3],
            "  the recording is not scrambled: no descrambled copy is made");
  EXPECT_EQ(lines[4],
            "    " + AsLibraryNamesIt(path) + "源数据为非加密版本，不需要解密");
}

TEST(TrcSplit, ABareFileNameIsTheOneInTheCurrentDirectory) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / kRecordingName,
                  HeaderLine() + RecordBytes("1", "S", "abc"));
  tool::Run run = tool::RunTrc({"split", kRecordingName}, scratch.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::ReadFile(test::Join(scratch / "GR000000", "GR000000_1.trc")),
            HeaderLine() + "S-3-05:07\nabc\n\n");
  EXPECT_EQ(LogOf(scratch),
            std::vector<std::string>{trlog::messages::kEndOfFileReached});
}

struct FailureCase {
  const char* name;
  std::string contents;  // none: the file is missing
  bool directory;        // a directory of the recording's name
  std::string message;   // after "trc split: ", with % for the path
  bool held = false;     // open elsewhere without sharing (Windows)
};

TEST(TrcSplit, ARecordingThatCannotBeReadIsRefusedWritingNothing) {
  const FailureCase cases[] = {
      {"missing", "", false, "cannot open '%': No such file or directory"},
      {"a directory", "", true, "cannot open '%': Is a directory"},
      {"no header line", "no recording at all", false,
       "'%' is no recording: no header line within its first 100 bytes"},
#ifdef _WIN32
      {"held without sharing", HeaderLine() + RecordBytes("1", "S", "abc"),
       false, "cannot open '%': In use by another program", true},
#endif
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / kRecordingName;
    if (!c.contents.empty()) test::WriteFile(path, c.contents);
    if (c.directory) test::MakeDirectory(path);
    std::unique_ptr<test::ExclusiveHold> hold;
    if (c.held) hold.reset(new test::ExclusiveHold(path));
    tool::Run run = tool::RunTrc({"split", path});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    std::string message = c.message;
    message.replace(message.find('%'), 1, path);
    EXPECT_EQ(run.err, "trc split: " + message + "\n");
    // Not even the error log is written.
    const std::vector<std::string> expected =
        c.contents.empty() && !c.directory
            ? std::vector<std::string>()
            : std::vector<std::string>{kRecordingName};
    EXPECT_EQ(test::ListDirectory(scratch.path()), expected);
  }
}

TEST(TrcSplit, AWrongModeIsAUsageErrorAndSplitsNothing) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "S", "abc"));
  for (const char* mode : {"tags", "3", ""}) {
    SCOPED_TRACE(mode);
    tool::Run run = tool::RunTrc({"split", path, "--mode", mode});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(test::ListDirectory(scratch.path()),
              std::vector<std::string>{kRecordingName});
  }
}

}  // namespace

namespace {

TEST(TrcSplit, SplitsAgainOnlyWithAppendOrReplace) {
  const std::string recording = HeaderLine() + RecordBytes("1", "S", "abc") +
                                RecordBytes("2", "R", "de");
  struct AgainCase {
    const char* option;  // none: refused
    int library_splits;  // what the outputs then hold
  };
  const AgainCase cases[] = {{nullptr, 1}, {"--append", 2}, {"--replace", 1}};
  for (const AgainCase& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "neither");
    test::ScratchDirectory library, tool;
    test::WriteFile(library / kRecordingName, recording);
    test::WriteFile(tool / kRecordingName, recording);
    for (int i = 0; i < c.library_splits; ++i) {
      ASSERT_EQ(LibrarySplit(library / kRecordingName, 0), 1);
    }
    ASSERT_EQ(tool::RunTrc({"split", tool / kRecordingName}).status, 0);
    std::vector<std::string> args = {"split", tool / kRecordingName};
    if (c.option) args.push_back(c.option);
    tool::Run again = tool::RunTrc(args);
    if (c.option) {
      EXPECT_EQ(again.status, 0) << again.err;
    } else {
      EXPECT_EQ(again.status, 2);
      EXPECT_EQ(again.out, "");
      EXPECT_NE(again.err.find("GR000000_1.trc' exists from an earlier split "
                               "(--append adds to it, --replace deletes it "
                               "first)"),
                std::string::npos)
          << again.err;
    }
    EXPECT_EQ(TreeOf(tool), TreeOf(library));
  }
  tool::Run both = tool::RunTrc({"split", "x.trc", "--append", "--replace"});
  EXPECT_EQ(both.status, 2);
}

// True when text is UTF-8 without control characters (C0 but the line
// feed, DEL, C1) that a terminal would obey.
bool IsSafeForATerminal(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    if (byte < 0xC2 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      return false;  // U+0080 to U+009F
    }
    i += length;
  }
  return true;
}

TEST(TrcSplit, ShowsTagsWithoutTheControlBytesATerminalWouldObey) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  // A C1 CSI (0x9B) ends a tag, a C0 escape begins another.
  test::WriteFile(path, HeaderLine() + RecordBytes("\x9B", "R", "a") +
                            RecordBytes("\x1B[", "R", "b"));
  for (const char* mode : {"tag", "stream"}) {
    SCOPED_TRACE(mode);
    tool::Run run = tool::RunTrc({"split", path, "--mode", mode, "--replace"});
    EXPECT_TRUE(IsSafeForATerminal(run.out)) << run.out;
    EXPECT_TRUE(IsSafeForATerminal(run.err)) << run.err;
  }
#ifndef _WIN32
  // The byte that is no character of its own is shown as U+FFFD. (Windows
  // makes no file of a name with half a double-byte character.)
  tool::Run run = tool::RunTrc({"split", path, "--replace"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  GR000000_\xEF\xBF\xBD.trc: 1 record\n"),
            std::string::npos)
      << run.out;
#endif
}

#ifndef _WIN32
TEST(TrcSplit, ShowsTheRecordingsPathWithoutTheControlBytesATerminalWouldObey) {
  // The path's other characters stay as they are. (Windows makes no file
  // of a name with control characters.)
  test::ScratchDirectory scratch;
  const std::string directory = scratch / "\x1B]0;\xE6\x97\xA5\x07";
  test::MakeDirectory(directory);
  const std::string path = test::Join(directory, kRecordingName);
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "R", "a"));
  tool::Run run = tool::RunTrc({"split", path});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string shown =
      AsLibraryNamesIt(scratch / "\\x1B]0;\xE6\x97\xA5\\x07");
  EXPECT_EQ(tool::Lines(run.out).at(0),
            "Split " + test::Join(shown, kRecordingName) + " (mode tag) into " +
                test::Join(shown, "GR000000") + "/");
  EXPECT_TRUE(IsSafeForATerminal(run.out)) << run.out;
}
#endif

#ifdef _WIN32
// A recording held open by a program that lets others only read it stands
// for one on a read-only medium: TrSplitFile, which opens its source for
// writing too, cannot open it; trc only reads its source.
TEST(TrcSplit, SplitsARecordingThatMayOnlyBeRead) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "S", "abc"));
  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(LibrarySplit(path, 0), 0);
  tool::Run run = tool::RunTrc({"split", path, "--replace"});
  CloseHandle(reader);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::ReadFile(test::Join(scratch / "GR000000", "GR000000_1.trc")),
            HeaderLine() + "S-3-05:07\nabc\n\n");
}
#endif

}  // namespace

namespace {

TEST(TrcSplit, AnOutputThatCannotBeMadeIsSaidWithTheReasonAndFails) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "S", "abc") +
                            RecordBytes("2", "R", "de"));
  // A directory where the output of tag 1 belongs.
  test::MakeDirectory(scratch / "GR000000");
  const std::string blocked =
      test::Join(AsLibraryNamesIt(scratch / "GR000000"), "GR000000_1.trc");
  test::MakeDirectory(test::Join(scratch / "GR000000", "GR000000_1.trc"));
  tool::Run run = tool::RunTrc({"split", path, "--append"});
  EXPECT_EQ(run.status, 2);
  const std::vector<std::string> lines = tool::Lines(run.out);
  ASSERT_GE(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[1], "  GR000000_1.trc: 1 record, not written");
  EXPECT_EQ(lines[2], "  GR000000_2.trc: 1 record");
  EXPECT_EQ(lines[3], "1 record written");
#ifdef _WIN32
  const char* reason = "Permission denied";
#else
  const char* reason = "Is a directory";
#endif
  EXPECT_EQ(run.err,
            "trc split: cannot write '" + blocked + "': " + reason + "\n");
}

// The library's log of an output it cannot create is in the report too.
TEST(TrcSplit, OutputsThatCannotBeCreatedAreAmongTheLoggedMessages) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "S", "abc"));
  // A plain file where the output directory belongs.
  test::WriteFile(scratch / "GR000000", "not a directory");
  tool::Run run = tool::RunTrc({"split", path, "--append"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find("  an output file cannot be created"),
            std::string::npos)
      << run.out;
}

TEST(TrcSplit, ALogThatCannotBeWrittenIsSaidWithTheReason) {
  struct LogCase {
    const char* name;
    const char* reason;
  };
  const LogCase cases[] = {
      {"a directory", "Is a directory"},
#ifndef _WIN32
      {"a symbolic link", "it is a symbolic link, not followed"},
#endif
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / kRecordingName;
    const std::string second = scratch / "GR001000.trc";
    test::WriteFile(path, HeaderLine() + RecordBytes("1", "S", "abc"));
    test::WriteFile(second, HeaderLine() + RecordBytes("1", "S", "abc"));
    if (std::string(c.name) == "a directory") {
      test::MakeDirectory(scratch / kLogName);
    }
#ifndef _WIN32
    if (std::string(c.name) == "a symbolic link") {
      ASSERT_EQ(symlink("elsewhere", (scratch / kLogName).c_str()), 0);
    }
#endif
    // The log lies beside the recording as its path is given, not as the
    // library upper-cases it for the outputs.
    const std::string log = scratch / kLogName;
    // One FILE alone, and one of several whose entries wait for its turn.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"split", path},
          std::vector<std::string>{"split", "--replace", path, second}}) {
      SCOPED_TRACE(args.size());
      const tool::Run run = tool::RunTrc(args);
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("trc split: cannot write the log '" + log +
                             "': " + c.reason),
                std::string::npos)
          << run.err;
    }
  }
}

#ifndef _WIN32
TEST(TrcSplit, AnOutputThatIsASymbolicLinkIsNotFollowed) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "S", "abc"));
  test::MakeDirectory(scratch / "GR000000");
  test::WriteFile(scratch / "elsewhere", "mine");
  const std::string link = test::Join(scratch / "GR000000", "GR000000_1.trc");
  ASSERT_EQ(symlink((scratch / "elsewhere").c_str(), link.c_str()), 0);
  tool::Run run = tool::RunTrc({"split", path, "--append"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "trc split: cannot write '" +
                test::Join(AsLibraryNamesIt(scratch / "GR000000"),
                           "GR000000_1.trc") +
                "': it is a symbolic link, not followed\n");
  EXPECT_EQ(test::ReadFile(scratch / "elsewhere"), "mine");
}
#endif

}  // namespace
