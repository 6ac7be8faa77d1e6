// trc itself: its help, the help of every command, and wrong commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Trc, HelpNamesEveryCommand) {
  for (const char* help : {"--help", "-h", "help"}) {
    tool::Run run = tool::RunTrc({help});
    EXPECT_EQ(run.status, 0);
    for (const char* command :
         {"record", "list", "cat", "play", "export", "split"}) {
      EXPECT_TRUE(Contains(run.out, std::string("  ") + command + " "))
          << command;
    }
  }
  // Without a command the help goes to standard error.
  tool::Run run = tool::RunTrc({});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Contains(run.err, "Usage: trc COMMAND"));
}

TEST(Trc, EveryCommandDescribesEachOfItsOptions) {
  const std::pair<const char*, std::vector<const char*>> commands[] = {
      {"split", {"--mode", "tag", "stream", "plain"}},
      {"list", {"--json"}},
      {"cat", {"--tag", "--dir", "--follow"}},
      {"export",
       {"--format", "asciicast", "--encoding", "gbk", "utf-8", "--width",
        "--height", "--output"}},
      {"play", {"--tag", "--speed", "--max-wait"}},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.first);
    tool::Run run = tool::RunTrc({command.first, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(run.out, std::string("Usage: trc ") + command.first));
    EXPECT_TRUE(Contains(run.out, "Exit status"));
    for (const char* option : command.second) {
      EXPECT_TRUE(Contains(run.out, option)) << option;
    }
  }
}

TEST(Trc, AnUnknownCommandOrOptionGivesOneLineAndStatusTwo) {
  const std::vector<std::string> cases[] = {
      {"splitt", "GR000000.trc"},
      {"list", "--jsn", "GR000000.trc"},
      {"list", "--json=yes", "GR000000.trc"},
      {"split", "GR000000.trc", "--mode"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.compare(0, 3, "trc"), 0);
  }
}

#ifndef _WIN32
TEST(Trc, EveryCommandExitsTwoWhenStandardOutputCannotBeWritten) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, tool::HeaderLine() + tool::RecordBytes("1", "R", "x"));
  const std::vector<std::string> cases[] = {
      {"--help"},
      {"list", "--help"},
      {"list", path},
      {"list", path, "--json"},
      {"cat", path},
      {"play", path},
      {"export", path, "--format", "asciicast"},
      {"split", path},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    tool::Run run = tool::RunTrcWritingTo(args, "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "cannot write to standard output")) << run.err;
    EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
  }
}
#endif

#ifdef _WIN32
TEST(Trc, RecordIsNotAvailableOnWindows) {
  tool::Run run = tool::RunTrc({"record", "--", "cmd"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "trc record: not available on Windows\n");
}
#endif

}  // namespace
