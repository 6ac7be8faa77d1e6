// trc's readers on a recording that grows while they read it: each reads
// it up to the size it had when the command began, so a writer faster
// than the reader cannot make it run, and write, forever. (info and
// screen, which say what they read only at the end, read through the same
// scan.)
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"
#include "tool_test_support.h"

extern char** environ;

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

// Records of one second, so that play waits for none of them.
std::string Records(int count, char letter) {
  std::string records;
  for (int i = 0; i < count; ++i) {
    records += RecordBytes("1", "R", std::string(100, letter) + "\r\n");
  }
  return records;
}

// Runs trc with args, its standard output on a pipe that this test reads.
// Once the first bytes have come (trc has opened the recording, and waits
// for the pipe to take more), grow() runs; then the rest is read. Returns
// the exit status and everything trc wrote there.
tool::Run RunWhileGrowing(const std::vector<std::string>& args,
                          const std::function<void()>& grow) {
  const std::string trc = TRC_PATH;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(trc.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return tool::Run{-1, "", "no pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  test::SpawnAttributes attributes;
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, trc.c_str(), &actions, attributes.get(),
                                 argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  tool::Run run{-1, "", ""};
  if (failed != 0) {
    close(out[0]);
    return run;
  }
  char buffer[65536];
  bool grown = false;
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.out.append(buffer, static_cast<std::size_t>(got));
    if (!grown) {
      grow();
      grown = true;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(GrowingRecording, EachReaderReadsItAsFarAsItReachedAtTheStart) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  const std::string start = HeaderLine() + Records(20000, 'a');
  const std::vector<std::vector<std::string>> commands = {
      {"cat", path},
      {"list", path},
      {"play", path, "-i", "0"},
      {"export", path, "--format", "asciicast"},
      {"export", path, "--format", "html"},
      {"export", path, "--format", "text"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    test::WriteFile(path, start);
    const tool::Run whole = tool::RunTrc(args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_GT(whole.out.size(), 256u * 1024);  // more than a pipe holds
    const tool::Run grown = RunWhileGrowing(args, [&path] {
      // A recorder adds as many records again, and a record cut short.
      std::FILE* file = std::fopen(path.c_str(), "ab");
      const std::string more =
          Records(20000, 'b') + RecordBytes("1", "R", "cut").substr(0, 9);
      std::fwrite(more.data(), 1, more.size(), file);
      std::fclose(file);
    });
    EXPECT_EQ(grown.status, 0);
    EXPECT_TRUE(grown.out == whole.out)
        << grown.out.size() << " bytes, where the recording as it was at "
        << "the start gives " << whole.out.size();
  }
}

}  // namespace

#endif  // _WIN32
