// trc split, list, info and export given several FILEs: each FILE's outputs,
// log entries and report as when it is run alone, the reports in the order
// of the FILEs under a heading each, the worst exit status, and -j.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;
using Tree = std::map<std::string, std::string>;

const std::string& kLog = test::kLogName;

// Every entry below the scratch directory; the error log by its messages,
// without the times of its entries.
Tree TreeOf(const test::ScratchDirectory& scratch) {
  Tree tree = test::ReadTree(scratch.path());
  for (auto& entry : tree) {
    const std::size_t slash = entry.first.rfind('/');
    if (entry.first.substr(slash + 1) != kLog) continue;
    std::string messages;
    for (const std::string& message : test::LogMessages(entry.second)) {
      messages += message + "|";
    }
    entry.second = messages;
  }
  return tree;
}

// Data of n bytes without a record marker in it.
std::string Filler(std::size_t n) {
  std::string data;
  for (std::size_t i = 0; i < n; ++i) data += "abc-SR\n"[i % 7];
  return data;
}

using Recording = std::pair<std::string, std::string>;

// Recordings sound and damaged, scrambled and not, each by the relative
// path it is given as.
std::vector<Recording> MakeRecordings() {
  std::string time;
  const std::string first = RecordBytes("1", "S", "ls\r");
  return {
      {"sound/GR000000.trc",
       tool::RecordWithLibrary({{"1", "S", "ls\r"},
                                {"1", "R", "ls\r\nnotes\r\n$ "},
                                {"2", "R", Filler(3000)}},
                               0, &time)},
      {"scrambled/GR000000.trc",
       tool::RecordWithLibrary({{"1", "R", "abc"}, {"A", "S", "q"}}, 1,
                               &time)},
      {"lengths/GR000001.trc",
       HeaderLine() + first +
           RecordBytes("2", "R", "abcdefghij", "05:07", "6") +
           RecordBytes("1", "S", "abcdef", "05:07", "10") + first},
      {"empty/GR000002.trc", HeaderLine() + first +
                                 "\xFE\xFF"
                                 "2R---7-05:07\nabcdefg\n\n"},
      {"cut/GR000003.trc", HeaderLine("ENCRYPT=1") +
                               tool::Scrambled(first) +
                               "\xFE\xFF"
                               "2R-10-05:07\nab"},
      {"head/GR000004.trc", HeaderLine() + first + "\xFE\xFFxx\n"},
  };
}

// The same bytes for every test: the library's recordings carry the time.
const std::vector<Recording>& Recordings() {
  static const std::vector<Recording>* const recordings =
      new std::vector<Recording>(MakeRecordings());
  return *recordings;
}

void WriteRecordings(const test::ScratchDirectory& scratch) {
  for (const auto& recording : Recordings()) {
    const std::size_t slash = recording.first.find('/');
    test::MakeDirectory(scratch / recording.first.substr(0, slash));
    test::WriteFile(scratch / recording.first, recording.second);
  }
}

// What running the command on each FILE alone, one after another, prints,
// with the headings of several FILEs.
tool::Run EachAlone(std::vector<std::string> args,
                    const std::vector<std::string>& files,
                    const std::string& directory,
                    const std::string& heading = "banner") {
  tool::Run all = {0, "", ""};
  for (const std::string& file : files) {
    args.push_back(file);
    const tool::Run run = tool::RunTrc(args, directory);
    args.pop_back();
    if (heading == "banner") {
      all.out += (file == files.front() ? "" : "\n") + ("==> " + file) +
                 " <==\n";
    } else if (heading == "blank" && file != files.front()) {
      all.out += "\n";
    }
    all.out += run.out;
    all.err += run.err;
    all.status = std::max(all.status, run.status);
  }
  return all;
}

std::vector<std::string> RecordingNames() {
  std::vector<std::string> names;
  for (const auto& recording : Recordings()) names.push_back(recording.first);
  return names;
}

void ExpectSameRun(const tool::Run& together, const tool::Run& alone) {
  EXPECT_EQ(together.status, alone.status);
  EXPECT_EQ(together.out, alone.out);
  EXPECT_EQ(together.err, alone.err);
}

TEST(SeveralFiles, SplitWritesAndReportsWhatEachSplitAloneDoes) {
  const std::vector<std::string> names = RecordingNames();
  for (const char* mode : {"tag", "stream", "plain"}) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string("mode ") + mode + ", -j " + jobs);
      test::ScratchDirectory alone, together;
      WriteRecordings(alone);
      WriteRecordings(together);
      const tool::Run expected =
          EachAlone({"split", "--mode", mode}, names, alone.path());
      EXPECT_EQ(expected.status, 1);  // damage logged
      std::vector<std::string> args = {"split", "--mode", mode, "-j", jobs};
      args.insert(args.end(), names.begin(), names.end());
      ExpectSameRun(tool::RunTrc(args, together.path()), expected);
      EXPECT_EQ(TreeOf(together), TreeOf(alone));
    }
  }
}

TEST(SeveralFiles, RecordingsOfOneDirectorySplitTogetherAsAlone) {
  // Their outputs lie in directories of their own; their entries share one
  // log, where each recording's stand together in the order of the FILEs,
  // as when they are split one after another.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < Recordings().size(); ++i) {
    names.push_back("GR00000" + std::to_string(i) + ".trc");
  }
  for (const char* jobs : {"3", "6", "6", "6"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    test::ScratchDirectory alone, together;
    for (std::size_t i = 0; i < names.size(); ++i) {
      test::WriteFile(alone / names[i], Recordings()[i].second);
      test::WriteFile(together / names[i], Recordings()[i].second);
    }
    const tool::Run expected = EachAlone({"split"}, names, alone.path());
    std::vector<std::string> args = {"split", "-j", jobs};
    args.insert(args.end(), names.begin(), names.end());
    ExpectSameRun(tool::RunTrc(args, together.path()), expected);
    EXPECT_EQ(TreeOf(together), TreeOf(alone));
  }
}

TEST(SeveralFiles, ALogThatCannotBeWrittenAtItsTurnFailsEachFile) {
  // The entries of several FILEs wait for their turn; a log that cannot
  // take them then (here a directory in its place) is said, and the exit
  // status is 2, as for a FILE alone.
  test::ScratchDirectory scratch;
  const std::string recording = HeaderLine() + RecordBytes("1", "R", "hi");
  test::WriteFile(scratch / "A.trc", recording);
  test::WriteFile(scratch / "B.trc", recording);
  test::MakeDirectory(scratch / kLog);
  const tool::Run alone = tool::RunTrc({"split", "A.trc"}, scratch.path());
  EXPECT_EQ(alone.status, 2);
  test::RemoveTree(scratch / "A");
  const tool::Run together =
      tool::RunTrc({"split", "A.trc", "B.trc"}, scratch.path());
  EXPECT_EQ(together.status, 2) << together.err;
  for (const char* name : {"A", "B"}) {
    SCOPED_TRACE(name);
    const std::string output =
        test::Join(scratch / name, std::string(name) + "_1.trc");
    EXPECT_FALSE(test::ReadFile(output).empty());
  }
  std::size_t said = 0;
  for (std::size_t at = together.err.find("cannot write the log");
       at != std::string::npos;
       at = together.err.find("cannot write the log", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 2u) << together.err;
}

TEST(SeveralFiles, FilesThatWriteTheSameOutputsAreRefusedAndAFileDoneOnce) {
  // GR000000.trc and GR000000.dat split into one directory, and so do two
  // paths of one file: alone, the second would find the first's outputs.
  const std::vector<std::string> refused[] = {
      {"split", "GR000000.trc", "GR000000.dat"},
      {"split", "--append", "GR000000.trc", "./GR000000.trc", "-j", "4"},
  };
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(testing::PrintToString(args));
    test::ScratchDirectory scratch;
    test::WriteFile(scratch / "GR000000.trc", Recordings()[0].second);
    test::WriteFile(scratch / "GR000000.dat", Recordings()[2].second);
    const Tree before = TreeOf(scratch);
    const tool::Run run = tool::RunTrc(args, scratch.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("write the same outputs"), std::string::npos)
        << run.err;
    EXPECT_EQ(TreeOf(scratch), before);
  }
  // The same path twice is one FILE.
  test::ScratchDirectory alone, together;
  for (const test::ScratchDirectory* scratch : {&alone, &together}) {
    test::WriteFile(*scratch / "GR000000.trc", Recordings()[0].second);
    test::WriteFile(*scratch / "GR000001.trc", Recordings()[2].second);
  }
  const tool::Run expected =
      EachAlone({"split"}, {"GR000000.trc", "GR000001.trc"}, alone.path());
  ExpectSameRun(tool::RunTrc({"split", "GR000000.trc", "GR000001.trc",
                              "GR000000.trc", "-j", "4"},
                             together.path()),
                expected);
  EXPECT_EQ(TreeOf(together), TreeOf(alone));
}

TEST(SeveralFiles, ReadingCommandsPrintEachFileAsAloneInOrder) {
  test::ScratchDirectory scratch;
  WriteRecordings(scratch);
  // A large one first, which is done last, and one that is missing.
  std::vector<tool::Data> many;
  for (int i = 0; i < 3000; ++i) many.push_back({"1", "R", Filler(300)});
  std::string time;
  test::WriteFile(scratch / "large.trc", tool::RecordWithLibrary(many, 0, &time));
  std::vector<std::string> names = RecordingNames();
  names.insert(names.begin(), "large.trc");
  names.insert(names.begin() + 3, "missing.trc");
  struct Case {
    std::vector<std::string> args;
    const char* heading;
  };
  const Case cases[] = {
      {{"list"}, "banner"},
      {{"list", "--facts"}, "banner"},
      {{"info"}, "blank"},
      {{"export", "--format", "asciicast"}, "banner"},
      {{"export", "--format", "asciicast", "--tag", "1", "-o", "-"}, "banner"},
  };
  for (const Case& row : cases) {
    for (const char* jobs : {"1", "8"}) {
      SCOPED_TRACE(row.args[0] + " " + (row.args.size() > 1 ? row.args[1] : "") +
                   ", -j " + jobs);
      const tool::Run expected =
          EachAlone(row.args, names, scratch.path(), row.heading);
      EXPECT_EQ(expected.status, 2);  // the missing one
      std::vector<std::string> args = row.args;
      args.push_back("--jobs=" + std::string(jobs));
      args.insert(args.end(), names.begin(), names.end());
      ExpectSameRun(tool::RunTrc(args, scratch.path()), expected);
    }
  }
}

TEST(SeveralFiles, JsonLinesSayTheirFileInsteadOfHeadings) {
  test::ScratchDirectory scratch;
  WriteRecordings(scratch);
  const std::vector<std::string> names = {"sound/GR000000.trc",
                                          "head/GR000004.trc"};
  std::string expected;
  for (const std::string& name : names) {
    for (const std::string& line :
         tool::Lines(tool::RunTrc({"list", "--json", name}, scratch.path())
                         .out)) {
      expected += "{\"file\": \"" + name + "\", " + line.substr(1) + "\n";
    }
  }
  const tool::Run run = tool::RunTrc(
      {"list", "--json", names[0], names[1], "missing.trc", names[0]},
      scratch.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err,
            "trc list: cannot open 'missing.trc': No such file or directory\n");
  // One FILE: no file member.
  EXPECT_EQ(tool::RunTrc({"list", "--json", names[0]}, scratch.path())
                .out.compare(0, 10, "{\"offset\":"),
            0);
}

TEST(SeveralFiles, WrongUsageIsSaidOnceAndNothingIsDone) {
  test::ScratchDirectory scratch;
  WriteRecordings(scratch);
  const std::vector<std::string> names = RecordingNames();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string jobs = "-j takes a number of FILEs at once, 1 or more, not";
  const Case cases[] = {
      {{"split", "-j", "0"}, "trc split: " + jobs + " '0'"},
      {{"split", "--jobs=-1"}, "trc split: " + jobs + " '-1'"},
      {{"list", "-j", "two"}, "trc list: " + jobs + " 'two'"},
      {{"info", "-j", "1.5"}, "trc info: " + jobs + " '1.5'"},
      {{"export", "--format", "html", "-j", ""}, "trc export: " + jobs + " ''"},
      {{"list", "-j"}, "trc list: option '-j' needs a value"},
      {{"split", "--mode", "bad"},
       "trc split: --mode takes tag, stream or plain, not 'bad'"},
      {{"export", "--format", "nope"},
       "trc export: unknown format 'nope' (asciicast, text or html)"},
      {{"export", "--format", "asciicast", "-o", "all.cast"},
       "trc export: --output names one file, for one FILE; without it each "
       "FILE's goes to standard output"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.message);
    std::vector<std::string> args = row.args;
    args.insert(args.begin() + 1, names.begin(), names.end());
    const tool::Run run = tool::RunTrc(args, scratch.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.message + " (see 'trc " + row.args[0] +
                           " --help')\n");
  }
  // -j is checked for one FILE too.
  EXPECT_EQ(tool::RunTrc({"list", "-j", "0", names[0]}, scratch.path()).status,
            2);
  EXPECT_EQ(test::ListDirectory(scratch / "sound"),
            std::vector<std::string>{"GR000000.trc"});
  EXPECT_FALSE(test::Exists(scratch / "all.cast"));
}

}  // namespace
