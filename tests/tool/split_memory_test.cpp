// trc split's parts in this process, with the platform's heap refusing
// every block: the split that cannot begin says why. Each case runs in a
// child process of its own, so the heap and the signals caught stay there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "splitting/split_recording.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

void* NoBlock(std::size_t) { return nullptr; }

// Splits path with the platform's heap giving nothing; exits with the
// split's status.
void SplitWithoutMemory(const std::string& path) {
  static trlog::platform::Calls calls = trlog::platform::kSystemCalls;
  calls.allocate = NoBlock;
  trlog::platform::ReplaceCalls(&calls);
  std::exit(trc::SplitRecording("split", path, trc::SplitRequest()));
}

TEST(TrcSplitWithoutMemory, SaysTheSystemsReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, tool::HeaderLine() + tool::RecordBytes("1", "S", "abc"));
  EXPECT_EXIT(SplitWithoutMemory(path), testing::ExitedWithCode(2),
              "trc split: cannot split '.*GR000000.trc': "
              "Cannot allocate memory\n");
}

}  // namespace
