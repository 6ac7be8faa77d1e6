// Error log entries appended by two processes at once into one
// LogonError.txt: every entry arrives whole and none is lost. The writer is
// the core linked into this program; the second process is this program
// again (on Windows a process that runs only ConcurrentLog.WriterProcess,
// natively a forked child).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/error_log.h"
#include "support/child_process.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

const char kWriterVariable[] = "TRLOG_LOG_WRITER_SOURCE";
const char kWriterTest[] = "ConcurrentLog.WriterProcess";

#ifdef _WIN32
constexpr int kEntries = 2000;  // each process's; opening is slower there
#else
constexpr int kEntries = 5000;
#endif

// The n-th message of a writer: its name, its count, and a tail of 0 to 299
// bytes, so that entries of different lengths meet.
std::string MessageOf(char writer, int n) {
  return std::string(1, writer) + " " + std::to_string(n) + " " +
         std::string(static_cast<std::size_t>((n * 37) % 300), writer);
}

void WriteEntries(char writer, const std::string& source) {
  for (int n = 0; n < kEntries; ++n) {
    trlog::WriteErrorLog(MessageOf(writer, n).c_str(), source.c_str());
  }
}

int WriteAsChild(const std::string& source) {
  WriteEntries('b', source);
  return 0;
}

TEST(ConcurrentLog, WriterProcess) {
  const char* source = std::getenv(kWriterVariable);
  if (source == nullptr) GTEST_SKIP() << "the writer of TwoProcesses";
  WriteEntries('b', source);
}

TEST(ConcurrentLog, TwoProcessesAppendEveryEntryWhole) {
  test::ScratchDirectory dir;
  const std::string source = dir / "GR000000.trc";
  const std::string log = dir / "LogonError.txt";
  {
    test::ChildProcess child(kWriterTest, kWriterVariable, source,
                             WriteAsChild);
    ASSERT_TRUE(child.Started());
    // Begins once the other process writes, so that the two overlap.
    for (int i = 0; i < 60000 && test::ReadFile(log).empty(); ++i) {
      if (!child.Running()) break;
      test::Pause();
    }
    WriteEntries('a', source);
    EXPECT_EQ(child.Wait(), 0);
  }
  const std::vector<std::string> messages =
      test::LogMessages(test::ReadFile(log));
  std::vector<std::string> expected[2];
  std::vector<std::string> seen[2];
  for (int n = 0; n < kEntries; ++n) {
    expected[0].push_back(MessageOf('a', n));
    expected[1].push_back(MessageOf('b', n));
  }
  int foreign = 0;
  for (const std::string& message : messages) {
    if (!message.empty() && (message[0] == 'a' || message[0] == 'b')) {
      seen[message[0] - 'a'].push_back(message);
    } else {
      ++foreign;
    }
  }
  EXPECT_EQ(messages.size(), 2u * kEntries);
  EXPECT_EQ(foreign, 0);
  // Each writer's entries whole and in its order.
  EXPECT_TRUE(seen[0] == expected[0]) << seen[0].size() << " of a's";
  EXPECT_TRUE(seen[1] == expected[1]) << seen[1].size() << " of b's";
}

#ifndef _WIN32
// An entry that the file system takes only in part (here a file size limit
// in a child) is cut off again: the log holds whole entries only, and the
// next entry that fits follows the last whole one directly.
TEST(ConcurrentLog, AnEntryThatDoesNotFitLeavesNothing) {
  test::ScratchDirectory dir;
  const std::string source = dir / "GR000000.trc";
  const std::string log = dir / "LogonError.txt";
  trlog::WriteErrorLog("first", source.c_str());
  const std::size_t whole = test::ReadFile(log).size();
  test::ChildProcess child(kWriterTest, kWriterVariable, source,
                           [](const std::string& path) {
                             signal(SIGXFSZ, SIG_IGN);
                             struct rlimit limit;
                             getrlimit(RLIMIT_FSIZE, &limit);
                             const rlim_t hard = limit.rlim_max;
                             const std::size_t size =
                                 test::ReadFile(test::Join(
                                     path.substr(0, path.rfind('/')),
                                     "LogonError.txt")).size();
                             limit.rlim_cur = size + 10;
                             if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                               return 77;
                             }
                             trlog::WriteErrorLog("does not fit",
                                                  path.c_str());
                             limit.rlim_cur = hard;
                             setrlimit(RLIMIT_FSIZE, &limit);
                             trlog::WriteErrorLog("fits", path.c_str());
                             return 0;
                           });
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(test::LogMessages(test::ReadFile(log)),
            (std::vector<std::string>{"first", "fits"}));
  EXPECT_GT(test::ReadFile(log).size(), whole);
}
#endif

}  // namespace
