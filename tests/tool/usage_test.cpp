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
         {"record", "list", "cat", "play", "export", "split", "info"}) {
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
      {"split", {"--mode", "tag", "stream", "plain", "--append", "--replace"}},
      {"list", {"--json"}},
      {"cat", {"--tag", "--dir", "-f, --follow", "--latest DIR"}},
      {"info", {"FILE..."}},
      {"export",
       {"--format", "asciicast", "--encoding", "gbk", "utf-8", "--width",
        "--height", "-o, --output", "--overwrite"}},
      {"play", {"--tag", "-s, --speed", "-i, --idle-limit", "--max-wait"}},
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
  const std::vector<std::vector<std::string>> cases = {
      {"splitt", "GR000000.trc"},
      {"list", "--jsn", "GR000000.trc"},
      {"list", "--json=yes", "GR000000.trc"},
      {"split", "GR000000.trc", "--mode"},
  };
  tool::ExpectWrongUsage(cases);
}

TEST(Trc, HelpCommandShowsTheHelpOfACommand) {
  for (const char* command : {"list", "cat", "play", "export", "split", "info"}) {
    SCOPED_TRACE(command);
    tool::Run help = tool::RunTrc({"help", command});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, tool::RunTrc({command, "--help"}).out);
  }
  tool::Run itself = tool::RunTrc({"help", "help"});
  EXPECT_EQ(itself.status, 0);
  EXPECT_EQ(itself.out, tool::RunTrc({"--help"}).out);
  tool::Run unknown = tool::RunTrc({"help", "splitt"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "trc: unknown command 'splitt' (see 'trc --help')\n");
}

TEST(Trc, MessagesNameWhatIsWrong) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, tool::HeaderLine() + tool::RecordBytes("1", "R", "x"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  std::vector<Case> cases = {
      {{"cat", "--latest", path},
       "trc cat: cannot follow '" + path + "': Not a directory\n"},
      {{"export", path},
       "trc export: --format asciicast, text or html is needed (see 'trc "
       "export --help')\n"},
  };
#ifndef _WIN32
  cases.push_back({{"screen", path, "--at", "-1"},
                   "trc screen: --at takes seconds, m:ss, h:mm:ss, the clock "
                   "time hh:mm:ss or YYYY-MM-DD hh:mm:ss (see 'trc screen "
                   "--help')\n"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    tool::Run run = tool::RunTrc(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(Trc, NumbersAreCheckedForRangeAndOverflow) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, tool::HeaderLine() + tool::RecordBytes("1", "R", "x"));
  const std::vector<std::string> export_cast = {"export", path, "--format",
                                                "asciicast"};
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--width", "99999999999999999999"},
       "--width takes a whole number from 1 to 10000"},
      {{"--width", "10001"}, "--width takes a whole number from 1 to 10000"},
      {{"--height", "0"}, "--height takes a whole number from 1 to 10000"},
      {{"--height", "-5"}, "--height takes a whole number from 1 to 10000"},
      {{"play", "-s", "1e-300"}, "--speed takes a number from 0.001 to 1000"},
      {{"play", "--speed", "inf"}, "--speed takes a number from 0.001 to 1000"},
      {{"play", "--speed", "nan"}, "--speed takes a number from 0.001 to 1000"},
      {{"play", "-i", "1e400"},
       "--idle-limit takes a number of seconds from 0 to 1000000"},
      {{"play", "--max-wait", "-1"},
       "--max-wait takes a number of seconds from 0 to 1000000"},
      {{"cat", "--follow-for", "1e999"},
       "--follow-for takes a number of seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args;
    if (c.args[0] == "play" || c.args[0] == "cat") {
      args = {c.args[0], path};
      args.insert(args.end(), c.args.begin() + 1, c.args.end());
    } else {
      args = export_cast;
      args.insert(args.end(), c.args.begin(), c.args.end());
    }
    tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
  }
}

TEST(Trc, ShortFormsRepeatedTagsAndStandardInputWorkAsTyped) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, tool::HeaderLine() + tool::RecordBytes("1", "R", "a") +
                            tool::RecordBytes("2", "R", "b") +
                            tool::RecordBytes("3", "R", "c"));
  // A repeated --tag takes records of any of its tags.
  EXPECT_EQ(tool::RunTrc({"cat", path, "--tag", "1", "--tag", "3"}).out, "ac");
  EXPECT_EQ(tool::RunTrc({"play", path, "-s", "2", "-i", "0", "--tag", "2",
                          "--tag", "3"})
                .out,
            "bc");
  // -o is --output.
  const std::string cast = scratch / "out.cast";
  tool::Run exported =
      tool::RunTrc({"export", path, "--format", "asciicast", "-o", cast});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(Contains(test::ReadFile(cast), R"([309.0, "o", "c"])"));
  // A short option's value may follow it at once.
  const std::string attached = scratch / "attached.cast";
  exported =
      tool::RunTrc({"export", path, "--format", "asciicast", "-o" + attached});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(test::ReadFile(attached), test::ReadFile(cast));
  EXPECT_EQ(tool::RunTrc({"list", "-j2", path, path}).out,
            tool::RunTrc({"list", "-j", "2", path, path}).out);
  // "-" reads the recording from standard input where a stream suffices.
  EXPECT_EQ(tool::RunTrc({"cat", "-"}, std::string(), path).out, "abc");
  tool::Run listed = tool::RunTrc({"list", "-", "--json"}, std::string(), path);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(tool::Lines(listed.out).size(), 3u);
  EXPECT_EQ(tool::RunTrc({"export", "-", "--format", "asciicast"},
                         std::string(), path)
                .out,
            tool::RunTrc({"export", path, "--format", "asciicast"}).out);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"split", "-"},
        std::vector<std::string>{"play", "-"},
        std::vector<std::string>{"cat", "-", "--follow"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    tool::Run refused = tool::RunTrc(args, std::string(), path);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(tool::Lines(refused.err).size(), 1u) << refused.err;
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
