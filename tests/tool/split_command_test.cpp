// trc split against TrSplitFile: the same outputs byte for byte and the
// same log entries, on recordings sound and damaged, in every split mode;
// then what trc split reports and its exit statuses.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/messages.h"
#include "support/test_support.h"
#include "text_encoding.h"
#include "tool_test_support.h"
#include "trlog.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;
using Tree = std::map<std::string, std::string>;

const std::string kRecordingName = "GR000000.trc";
const std::string kLogName = "LogonError.txt";

// Every file below directory by its relative name, with its bytes; the
// error log apart, since its entries carry times.
void CollectTree(const std::string& directory, const std::string& prefix,
                 Tree* tree) {
  for (const std::string& name : test::ListDirectory(directory)) {
    const std::string path = test::Join(directory, name);
    if (test::IsDirectory(path)) {
      CollectTree(path, prefix + name + "/", tree);
    } else if (name != kLogName) {
      (*tree)[prefix + name] = test::ReadFile(path);
    }
  }
}

Tree TreeOf(const test::ScratchDirectory& scratch) {
  Tree tree;
  CollectTree(scratch.path(), "", &tree);
  return tree;
}

std::vector<std::string> LogOf(const test::ScratchDirectory& scratch) {
  return test::LogMessages(test::ReadFile(scratch / kLogName));
}

// The path as the library names its outputs: upper-cased on Windows.
std::string AsLibraryNamesIt(std::string path) {
#ifdef _WIN32
  for (char& c : path) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
#endif
  return path;
}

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
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  return TrSplitFile(buffer.data(), mode);
}

// Data of n bytes without a record marker in it.
std::string Filler(std::size_t n) {
  std::string data;
  for (std::size_t i = 0; i < n; ++i) data += "abc-SR\n"[i % 7];
  return data;
}

struct Recording {
  const char* name;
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
  std::string time;
  const std::string first = RecordBytes("1", "S", "abc");
  return {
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
}

const char* const kModeNames[] = {"tag", "stream", "plain"};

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
        for (int round = 0; round < rounds; ++round) {
          ASSERT_EQ(LibrarySplit(library / kRecordingName, mode), 1);
          tool::Run run = tool::RunTrc(
              {"split", tool / kRecordingName, "--mode", kModeNames[mode]});
          ASSERT_EQ(run.status, 0) << run.err;
          EXPECT_EQ(run.err, "");
          // The report ends with the entries it logged, as UTF-8.
          std::vector<std::string> lines = tool::Lines(run.out);
          auto logged = lines.begin();
          while (logged != lines.end() &&
                 logged->compare(0, 10, "Logged to ")) {
            ++logged;
          }
          if (logged != lines.end()) ++logged;
          for (; logged != lines.end(); ++logged) shown.push_back(*logged);
        }
        EXPECT_EQ(TreeOf(tool), TreeOf(library));
        const std::vector<std::string> log = LogOf(tool);
        EXPECT_EQ(WithoutDirectory(log, tool),
                  WithoutDirectory(LogOf(library), library));
        std::vector<std::string> expected_shown;
        for (const std::string& message : log) {
          std::string text = trc::GbkToUtf8(message);
          while (!text.empty() && text.back() == '\n') text.pop_back();
          expected_shown.push_back("  " + text);
        }
        EXPECT_EQ(shown, expected_shown);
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
  const std::string end = "  读文件出错，可能已经到达文件尾部。";
  const std::string longer =
      "  源文件数据第1条数据记录发生错误,实际数据长度比记录长度长4字节,"
      "文件恢复完成，继续分析剩余数据.";
  struct ReportCase {
    const char* name;
    const std::string& bytes;
    const char* mode;
    std::vector<std::string> outputs;
    const char* written;
    std::vector<std::string> logged;
  };
  const ReportCase cases[] = {
      {"sound", sound, "tag",
       {"  GR000000_1.trc: 2 records", "  GR000000_2.trc: 1 record"},
       "3 records written", {end}},
      {"sound", sound, "stream",
       {"  GR000000_1_S.trc: 1 record", "  GR000000_2_R.trc: 1 record",
        "  GR000000_1_R.trc: 1 record"},
       "3 records written", {end}},
      {"sound", sound, "plain", {"  GR000000.trc: 3 records"},
       "3 records written", {end}},
      {"wrong length", wrong_length, "tag",
       {"  GR000000_1.trc: 1 record", "  GR000000_2.trc: 1 record"},
       "2 records written", {longer, end}},
      {"wrong length", wrong_length, "stream",
       {"  GR000000_1_S.trc: 1 record", "  GR000000_2_R.trc: 1 record"},
       "2 records written", {longer, end}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.mode);
    test::ScratchDirectory scratch;
    const std::string path = scratch / kRecordingName;
    test::WriteFile(path, c.bytes);
    tool::Run run = tool::RunTrc({"split", path, "--mode", c.mode});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = {
        "Split " + AsLibraryNamesIt(path) + " (mode " + c.mode + ") into " +
        AsLibraryNamesIt(scratch / "GR000000") + test::Separator()};
    expected.insert(expected.end(), c.outputs.begin(), c.outputs.end());
    expected.push_back(c.written);
    expected.push_back("Logged to " + (scratch / kLogName) + ":");
    expected.insert(expected.end(), c.logged.begin(), c.logged.end());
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
    tool::Run run =
        c.terminal ? tool::RunTrcOnTerminal(args) : tool::RunTrc(args);
#else
    tool::Run run = tool::RunTrc(args);
#endif
    EXPECT_EQ(run.status, 0);
    if (c.bar) {
      EXPECT_NE(run.err.find("\r[####"), std::string::npos);
      EXPECT_NE(run.err.find("99.9%"), std::string::npos);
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
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = tool::Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0], "Split " + AsLibraryNamesIt(path) +
                          " (mode plain): no output written");
  EXPECT_EQ(lines[1], "0 records written");
  EXPECT_EQ(lines[3],
            "  " + AsLibraryNamesIt(path) + "源数据为非加密版本，不需要解密");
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
  const char* message;   // the log entry, shown in UTF-8
  bool held = false;     // open elsewhere without sharing (Windows)
};

TEST(TrcSplit, ARecordingThatCannotBeReadGivesStatusTwoAndTheLibrarysEntry) {
  namespace msg = trlog::messages;
  const FailureCase cases[] = {
      {"missing", "", msg::kSourceMissing},
      {"no header line", "no recording at all", msg::kHeaderIncomplete},
#ifdef _WIN32
      {"held without sharing", HeaderLine() + RecordBytes("1", "S", "abc"),
       msg::kSourceOpenFailed, true},
#endif
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory library, tool;
    if (!c.contents.empty()) {
      test::WriteFile(library / kRecordingName, c.contents);
      test::WriteFile(tool / kRecordingName, c.contents);
    }
    std::unique_ptr<test::ExclusiveHold> library_hold, tool_hold;
    if (c.held) {
      library_hold.reset(new test::ExclusiveHold(library / kRecordingName));
      tool_hold.reset(new test::ExclusiveHold(tool / kRecordingName));
    }
    EXPECT_EQ(LibrarySplit(library / kRecordingName, 0), 0);
    tool::Run run = tool::RunTrc({"split", tool / kRecordingName});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "trc split: cannot split '" + (tool / kRecordingName) +
                           "': " + trc::GbkToUtf8(c.message) + "\n");
    EXPECT_EQ(LogOf(tool), std::vector<std::string>{c.message});
    EXPECT_EQ(TreeOf(tool), TreeOf(library));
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
