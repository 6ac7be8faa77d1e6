#include "tool_test_support.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <sys/types.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "format/record_format.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "trlog.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace tool {
namespace {

std::string TrcPath() {
  std::string path = TRC_PATH;
#ifdef _WIN32
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

#ifdef _WIN32

// One argument of a command line, quoted as the C runtime reads it back.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() &&
      argument.find_first_of(" \t\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

HANDLE Inheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     write ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

int Spawn(const std::vector<std::string>& args, const std::string& directory,
          const std::string& in, const std::string& out,
          const std::string& err) {
  std::string line = Quoted(TrcPath());
  for (const std::string& argument : args) line += " " + Quoted(argument);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(in.empty() ? "NUL" : in, false);
  startup.hStdOutput = Inheritable(out, true);
  startup.hStdError = Inheritable(err, true);
  PROCESS_INFORMATION process = {};
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  BOOL started = CreateProcessA(
      nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
      directory.empty() ? nullptr : directory.c_str(), &startup, &process);
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) throw std::runtime_error("cannot start " + TrcPath());
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

#else

pid_t Start(const std::vector<std::string>& args, const std::string& directory,
            const std::string& out, const std::string& err,
            int err_descriptor = -1, const std::string& in = std::string()) {
  const std::string path = TrcPath();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : args) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(
      &actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err_descriptor >= 0) {
    posix_spawn_file_actions_adddup2(&actions, err_descriptor, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }
  pid_t pid = -1;
  // trc gets the usual signal dispositions, however the tests were started.
  test::SpawnAttributes attributes;
  int failed = posix_spawn(&pid, path.c_str(), &actions, attributes.get(),
                           argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + path);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace

Run RunTrc(const std::vector<std::string>& args, const std::string& directory,
           const std::string& input) {
  test::ScratchDirectory scratch;
  const std::string out = scratch / "out";
  const std::string err = scratch / "err";
#ifdef _WIN32
  int status = Spawn(args, directory, input, out, err);
#else
  int status = Wait(Start(args, directory, out, err, -1, input));
#endif
  return Run{status, test::ReadFile(out), test::ReadFile(err)};
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = line.find_first_not_of(' ');
  while (start != std::string::npos) {
    const std::size_t end = line.find(' ', start);
    fields.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(' ', end);
  }
  return fields;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void ExpectWrongUsage(const std::vector<std::vector<std::string>>& cases) {
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Run run = RunTrc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.compare(0, 3, "trc"), 0) << run.err;
  }
}

#ifndef _WIN32

Run RunTrcWritingTo(const std::vector<std::string>& args,
                    const std::string& out) {
  test::ScratchDirectory scratch;
  const std::string err = scratch / "err";
  int status = Wait(Start(args, std::string(), out, err));
  return Run{status, std::string(), test::ReadFile(err)};
}

std::vector<Run> RunTrcTogether(
    const std::vector<std::vector<std::string>>& commands) {
  test::ScratchDirectory scratch;
  std::vector<pid_t> pids;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string name = scratch / std::to_string(i);
    pids.push_back(Start(commands[i], std::string(), name + ".out",
                         name + ".err"));
  }
  std::vector<Run> runs;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string name = scratch / std::to_string(i);
    const int status = Wait(pids[i]);
    runs.push_back(
        Run{status, test::ReadFile(name + ".out"), test::ReadFile(name + ".err")});
  }
  return runs;
}

Run RunTrcOnTerminal(const std::vector<std::string>& args) {
  test::ScratchDirectory scratch;
  const std::string out = scratch / "out";
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (terminal < 0) throw std::runtime_error("no pseudo-terminal");
  pid_t pid = Start(args, std::string(), out, std::string(), terminal);
  // The terminal is read while trc runs, so that it never fills up.
  std::string received;
  int status = 0;
  bool ended = false;
  for (;;) {
    struct pollfd ready = {master, POLLIN, 0};
    if (poll(&ready, 1, ended ? 0 : 20) > 0 && (ready.revents & POLLIN)) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
    }
    if (ended) break;
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  close(terminal);
  close(master);
  return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFile(out),
             received};
}

BackgroundTrc::BackgroundTrc(const std::vector<std::string>& args) {
  char pattern[] = "/tmp/trc-background-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  directory_ = pattern;
  output_ = directory_ + "/out";
  pid_ = Start(args, std::string(), output_, directory_ + "/err");
}

BackgroundTrc::~BackgroundTrc() {
  if (pid_ > 0) Stop();
  test::RemoveTree(directory_);
}

std::string BackgroundTrc::Output() const { return test::ReadFile(output_); }

std::string BackgroundTrc::Errors() const {
  return test::ReadFile(directory_ + "/err");
}

bool BackgroundTrc::WaitForOutput(std::size_t size, double seconds) const {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (Output().size() < size) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool BackgroundTrc::WaitForErrors(const std::string& text,
                                  double seconds) const {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (Errors().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int BackgroundTrc::Stop() {
  if (pid_ < 0) return status_;
  kill(pid_, SIGTERM);
  status_ = tool::Wait(pid_);
  pid_ = -1;
  return status_;
}

bool BackgroundTrc::Ended(int* status) {
  if (pid_ > 0) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    pid_ = -1;
  }
  *status = status_;
  return true;
}

int BackgroundTrc::Wait() {
  if (pid_ > 0) {
    status_ = tool::Wait(pid_);
    pid_ = -1;
  }
  return status_;
}

#endif

std::string RecordWithLibrary(const std::vector<Data>& records,
                              int scrambling_flag, std::string* time) {
  std::string bytes;
  test::UtcTime clock = test::WithSteadyClock([&] {
    test::ScratchDirectory directory;
    if (TrSetMonitor(directory.path().c_str(), 0, "tool test",
                     scrambling_flag) != 0) {
      throw std::runtime_error("TrSetMonitor opened no recording");
    }
    for (const Data& record : records) {
      TrRecordData(record.tag.c_str(), record.direction.c_str(),
                   record.data.data(), static_cast<int>(record.data.size()));
    }
    TrEndMonitor(0);
    bytes =
        test::ReadFile(directory / test::ListDirectory(directory.path())[0]);
  });
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", clock.minute, clock.second);
  *time = text;
  return bytes;
}

std::string StreamOf(const std::vector<Data>& records,
                     const std::string& direction) {
  std::string stream;
  for (const Data& record : records) {
    if (record.direction == direction) stream += record.data;
  }
  return stream;
}

std::string HeaderLine(const std::string& flag, const std::string& time) {
  return "TIME=" + time + "|TRVERSION=fixture|" + flag + "\n\n";
}

std::string RecordBytes(const std::string& tag, const std::string& direction,
                        const std::string& data, const std::string& time,
                        const std::string& length) {
  return "\xFE\xFF" + tag + direction + "-" +
         (length.empty() ? std::to_string(data.size()) : length) + "-" + time +
         "\n" + data + "\n\n";
}

std::string Scrambled(const std::string& records) {
  return test::Xor(records, trlog::kKeyByte);
}

void SetModifiedUtc8(const std::string& path, const std::string& time) {
  int year, month, day, hour, minute, second;
  ASSERT_EQ(std::sscanf(time.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day,
                        &hour, &minute, &second),
            6);
  // Days from 1970-01-01 by the proleptic Gregorian calendar.
  const int y = year - (month <= 2);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const long long days = era * 146097LL + year_of_era * 365 + year_of_era / 4 -
                         year_of_era / 100 + day_of_year - 719468;
  struct utimbuf times;
  times.actime = times.modtime = static_cast<time_t>(
      days * 86400 + hour * 3600 + minute * 60 + second - 8 * 3600);
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

}  // namespace tool
