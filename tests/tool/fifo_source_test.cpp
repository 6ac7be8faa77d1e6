// A FIFO given to trc as the recording: every subcommand that reads one
// says it cannot open it and ends with status 2 instead of waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fifos_and_links.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

TEST(FifoSource, EverySubcommandEndsWithoutWaiting) {
  test::ScratchDirectory dir;
  const std::string fifo_path = dir / "GR000000.trc";
  test::Fifo fifo(fifo_path);
  if (!fifo.made()) GTEST_SKIP() << "no FIFOs here";
  const std::vector<std::vector<std::string>> commands = {
      {"list", fifo_path},
      {"list", fifo_path, "--json"},
      {"cat", fifo_path},
      {"cat", fifo_path, "--follow"},
      {"play", fifo_path},
      {"export", fifo_path, "--format", "asciicast", "--output",
       dir / "out.cast"},
      {"split", fifo_path},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + (command.size() > 2 ? " " + command[2] : ""));
    const tool::Run run = tool::RunTrc(command);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
  EXPECT_EQ(fifo.Received(), "");
}

}  // namespace
