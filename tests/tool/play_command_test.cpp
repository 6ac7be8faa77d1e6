// trc play: the received data, in order, with the recorded pauses divided
// by the speed and capped by --max-wait.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "support/child_process.h"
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

// Each case's pauses are chosen so that a wrong rule waits either less than
// the least time (a rule applied the wrong way round) or far longer than a
// generous limit (a pause of minutes not capped): a loaded machine only adds
// time, so only the least time is close.
struct PauseCase {
  const char* name;
  std::vector<std::string> times;  // of the R records
  std::vector<std::string> options;
  double least;  // seconds the play takes at least
};

// Far above any start of trc on a loaded machine, far below a recorded pause
// that was not capped.
constexpr double kMostSeconds = 120;

TEST(TrcPlay, PausesAsRecordedDividedBySpeedAndCappedByMaxWait) {
  const PauseCase cases[] = {
      // 20 minutes recorded, 0.5 s waited.
      {"capped", {"05:07", "25:07"}, {"--max-wait", "0.5"}, 0.45},
      // 1 s at half speed is 2 s; the speed left out, or multiplied, less.
      {"slower", {"05:07", "05:08"}, {"--speed", "0.5"}, 1.95},
      // One second over the hour, not an hour back or on.
      {"over the hour", {"59:59", "00:00"}, {"--max-wait", "100000"}, 0.95},
      // No pause, even a thousand times slower.
      {"same second", {"05:07", "05:07", "05:07"}, {"--speed", "0.001"}, 0},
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
    EXPECT_LE(took, kMostSeconds);
  }
}

TEST(TrcPlay, TheIdleLimitCapsTheRecordedPauseBeforeTheSpeedDividesIt) {
  // 1,000 s recorded, capped at 2, then at half speed: 4 s (capping after
  // the speed would wait 2 s, not capping 2,000 s).
  std::string recording = HeaderLine("ENCRYPT=0", "2024-03-01 10:05:07") +
                          RecordBytes("1", "R", "a", "05:07") +
                          RecordBytes("1", "R", "b", "21:47");
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  const auto start = std::chrono::steady_clock::now();
  tool::Run run = tool::RunTrc({"play", path, "-i", "2", "-s", "0.5"});
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(run.out, "ab");
  EXPECT_GE(took, 3.95);
  EXPECT_LT(took, kMostSeconds);
}

#ifndef _WIN32

// trc play with its standard input and output on a pseudo-terminal that the
// test holds, as a user at a terminal runs it.
class TerminalPlay {
 public:
  explicit TerminalPlay(const std::vector<std::string>& args) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const std::string name = ptsname(master_);
    std::vector<char*> argv;
    const std::string trc = TRC_PATH;
    argv.push_back(const_cast<char*>(trc.c_str()));
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The modes the terminal has before trc starts, read before it can
    // change them.
    slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      close(slave_);
      const int terminal = open(name.c_str(), O_RDWR);
      dup2(terminal, 0);
      dup2(terminal, 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      test::UseDefaultSignals();
      execv(trc.c_str(), argv.data());
      _exit(99);
    }
  }
  ~TerminalPlay() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(slave_);
    close(master_);
  }

  // Reads what the terminal shows for seconds, or until it shows text.
  bool WaitFor(const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      if (shown_.find(text) != std::string::npos) return true;
      pollfd ready = {master_, POLLIN, 0};
      if (poll(&ready, 1, 20) > 0) {
        char buffer[256];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0) shown_.append(buffer, static_cast<std::size_t>(got));
      }
    }
    return shown_.find(text) != std::string::npos;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // The exit status once trc ends within seconds; -1 when it does not.
  int Wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      WaitFor("\x01", 0.02);  // keeps the terminal read
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  // Every byte the terminal was given so far.
  const std::string& Shown() const { return shown_; }
  termios ModesBefore() const { return before_; }
  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string shown_;
  termios before_{};
};

TEST(TrcPlay, KeysPauseStepAndQuitOnATerminal) {
  // "two." comes 5 s after "one.": long enough that the space typed once
  // "one." shows reaches trc before it, however loaded the machine.
  std::string recording = HeaderLine("ENCRYPT=0", "2024-03-01 10:05:07") +
                          RecordBytes("1", "R", "one.", "05:07") +
                          RecordBytes("1", "R", "two.", "05:12") +
                          RecordBytes("1", "R", "three.", "05:13");
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  {
    SCOPED_TRACE("q quits");
    TerminalPlay play({"play", path});
    const termios before = play.ModesBefore();
    ASSERT_TRUE(play.WaitFor("one.", 60));
    play.Type("q");
    EXPECT_EQ(play.Wait(60), 0);
    EXPECT_FALSE(play.WaitFor("two.", 0.1));
    // The terminal's modes are as they were.
    const termios after = play.Modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
  }
  {
    SCOPED_TRACE("space pauses, . steps, space resumes");
    TerminalPlay play({"play", path});
    ASSERT_TRUE(play.WaitFor("one.", 60));
    play.Type(" ");
    EXPECT_FALSE(play.WaitFor("two.", 6.5));
    play.Type(".");
    EXPECT_TRUE(play.WaitFor("two.", 60));
    EXPECT_FALSE(play.WaitFor("three.", 1.6));
    play.Type(" ");
    EXPECT_TRUE(play.WaitFor("three.", 60));
    EXPECT_EQ(play.Wait(60), 0);
  }
}

#endif

// The screen as the recording left it at --from, drawn from a cleared
// screen: the cursor homed and the screen erased before the first byte.
constexpr char kClear[] = "\x1b[H\x1b[2J";

TEST(TrcPlay, FromClearsTheScreenBeforeTheStateAtItsTime) {
  const std::string recording = HeaderLine("ENCRYPT=0", "2024-03-01 10:05:07") +
                                RecordBytes("1", "R", "one ", "05:07") +
                                RecordBytes("1", "S", "k", "05:08") +
                                RecordBytes("1", "R", "two ", "05:08") +
                                RecordBytes("1", "R", "three", "05:09");
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  const std::string all = "one two three";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, all},  // from the start, over what the terminal shows
      {{"--from", "0"}, kClear + all},
      {{"--from", "1.5"}, kClear + all},
      {{"--from", "2"}, kClear + all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first));
    std::vector<std::string> args = {"play", path, "-i", "0"};
    args.insert(args.end(), c.first.begin(), c.first.end());
    const tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.second);
  }
  // A time past the end clears nothing: it is an error, and nothing is
  // written.
  const tool::Run past = tool::RunTrc({"play", path, "--from", "9"});
  EXPECT_EQ(past.status, 2);
  EXPECT_EQ(past.out, "");
}

#ifndef _WIN32

// On a terminal the clear comes first too, before the recorded size is
// asked for and before the state at --from.
TEST(TrcPlay, FromClearsTheTerminalBeforeAskingForTheRecordedSize) {
  const std::string recording =
      HeaderLine("ENCRYPT=0", "2024-03-01 10:05:07") +
      RecordBytes("~TF", "R",
                  "TRC-SESSION columns=70 rows=20 encoding=UTF-8 tag=1\n",
                  "05:07") +
      RecordBytes("1", "R", "one ", "05:07") +
      RecordBytes("1", "R", "two.", "05:09");
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  TerminalPlay play({"play", path, "--from", "1", "-i", "0"});
  ASSERT_TRUE(play.WaitFor("two.", 60));
  EXPECT_EQ(play.Wait(60), 0);
  EXPECT_EQ(play.Shown(), std::string(kClear) + "\x1b[8;20;70tone two.");
}

#endif

TEST(TrcPlay, WrongUsageGivesOneLineAndStatusTwo) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "R", "x"));
  const std::vector<std::vector<std::string>> cases = {
      {"play"},
      {"play", path, "--speed", "0"},
      {"play", path, "--speed", "fast"},
      {"play", path, "--max-wait", "-1"},
      {"play", path, "--dir", "R"},
      {"play", scratch / "GR000001.trc"},
  };
  tool::ExpectWrongUsage(cases);
}

}  // namespace
