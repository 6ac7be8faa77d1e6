// The programs these tests start get the usual signal dispositions, also
// when the tests themselves were started as a background job or under
// nohup (SIGINT, SIGQUIT and SIGHUP ignored): trc keeps an ignored signal
// ignored, so a test that signals it would otherwise wait in vain.
#ifndef _WIN32

#include <signal.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

// This process ignores the signals a background job under nohup ignores
// while it lives.
class IgnoringAsInTheBackground {
 public:
  IgnoringAsInTheBackground() {
    for (int i = 0; i < kCount; ++i) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(kSignals[i], &ignore, &saved_[i]);
    }
  }
  ~IgnoringAsInTheBackground() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }

 private:
  static constexpr int kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGQUIT, SIGHUP};
  struct sigaction saved_[kCount];
};

// The set of ignored signals in the "SigIgn:" line of a /proc/PID/status.
unsigned long long IgnoredSignals(const std::string& status) {
  const std::size_t at = status.find("SigIgn:");
  if (at == std::string::npos) return ~0ull;
  return std::strtoull(status.c_str() + at + 7, nullptr, 16);
}

bool Ignores(unsigned long long set, int number) {
  return (set >> (number - 1)) & 1;
}

TEST(StartedPrograms, GetTheUsualSignalDispositions) {
  IgnoringAsInTheBackground background;
  std::string shell_status;
  ASSERT_EQ(test::RunShell("cat /proc/self/status", &shell_status), 0);
  // trc record gives its command the dispositions it was given itself.
  test::ScratchDirectory directory;
  const tool::Run trc = tool::RunTrc(
      {"record", "-q", "--dir", directory.path(), "--", "cat",
       "/proc/self/status"});
  ASSERT_EQ(trc.status, 0) << trc.err;
  for (const std::string& status : {shell_status, trc.out}) {
    const unsigned long long ignored = IgnoredSignals(status);
    for (int number : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTERM}) {
      EXPECT_FALSE(Ignores(ignored, number)) << strsignal(number) << "\n"
                                             << status;
    }
  }
}

}  // namespace

#endif
