// trc play: the received data, in order, with the recorded pauses divided
// by the speed and capped by --max-wait.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

TEST(TrcPlay, ReplaysTheReceivedDataOfTheChosenTag) {
  const std::vector<tool::Data> records = {
      {"1", "R", "$ "},
      {"1", "S", "ls\r"},
      {"2", "R", "other session\r\n"},
      {"1", "R", "ls\r\n\x1b[34mnotes\x1b[0m\r\n$ "},
  };
  std::string time;
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, tool::RecordWithLibrary(records, 1, &time));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "$ other session\r\nls\r\n\x1b[34mnotes\x1b[0m\r\n$ "},
      {{"--tag", "1"}, "$ ls\r\n\x1b[34mnotes\x1b[0m\r\n$ "},
      {{"--tag", "3"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first));
    std::vector<std::string> args = {"play", path, "--max-wait", "0"};
    args.insert(args.end(), c.first.begin(), c.first.end());
    tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.second);
  }
}

struct PauseCase {
  const char* name;
  std::vector<std::string> times;  // of the R records
  std::vector<std::string> options;
  double least, most;  // seconds the play may take
};

TEST(TrcPlay, PausesAsRecordedDividedBySpeedAndCappedByMaxWait) {
  const PauseCase cases[] = {
      {"capped", {"05:07", "05:10"}, {"--max-wait", "0.5"}, 0.4, 2.5},
      {"faster",
       {"05:07", "05:09"},
       {"--speed", "4", "--max-wait", "10"},
       0.4,
       1.8},
      {"over the hour", {"59:59", "00:00"}, {"--max-wait", "5"}, 0.8, 3.5},
      {"same second", {"05:07", "05:07", "05:07"}, {}, 0, 0.9},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string recording = HeaderLine("ENCRYPT=0", "2024-03-01 10:05:07");
    std::string expected;
    for (const std::string& time : c.times) {
      recording += RecordBytes("1", "R", time, time);
      // Sent data takes no time of its own.
      recording += RecordBytes("1", "S", "k", time);
      expected += time;
    }
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, recording);
    std::vector<std::string> args = {"play", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto start = std::chrono::steady_clock::now();
    tool::Run run = tool::RunTrc(args);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_GE(took, c.least);
    EXPECT_LE(took, c.most);
  }
}

TEST(TrcPlay, WrongUsageGivesOneLineAndStatusTwo) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "R", "x"));
  const std::vector<std::string> cases[] = {
      {"play"},
      {"play", path, "--speed", "0"},
      {"play", path, "--speed", "fast"},
      {"play", path, "--max-wait", "-1"},
      {"play", path, "--dir", "R"},
      {"play", scratch / "GR000001.trc"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
  }
}

}  // namespace
