#include "support/child_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace test {

void Pause(int milliseconds) {
#ifdef _WIN32
  Sleep(static_cast<DWORD>(milliseconds));
#else
  usleep(static_cast<useconds_t>(milliseconds) * 1000);
#endif
}

ChildProcess::ChildProcess(const char* variable, const std::string& argument,
                           int (*body)(const std::string&)) {
#ifdef _WIN32
  (void)body;
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  std::string command = std::string("\"") + program + "\"";
  SetEnvironmentVariableA(variable, argument.c_str());
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  if (CreateProcessA(program, &command[0], nullptr, nullptr, FALSE, 0,
                     nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    process_ = reinterpret_cast<long long>(process.hProcess);
  }
  SetEnvironmentVariableA(variable, nullptr);
#else
  (void)variable;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body(argument));
  process_ = pid;
#endif
}

ChildProcess::~ChildProcess() {
  if (Started() && Running()) Wait();
}

bool ChildProcess::Started() const { return process_ > 0; }

bool ChildProcess::Running() {
  if (!Started() || finished_) return false;
#ifdef _WIN32
  HANDLE process = reinterpret_cast<HANDLE>(process_);
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return true;
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  exit_code_ = static_cast<int>(code);
#else
  int status = 0;
  if (waitpid(static_cast<pid_t>(process_), &status, WNOHANG) == 0) {
    return true;
  }
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
#endif
  finished_ = true;
  return false;
}

int ChildProcess::Wait() {
  for (int i = 0; i < 60000 && Running(); ++i) Pause();
  if (Running()) {
#ifdef _WIN32
    TerminateProcess(reinterpret_cast<HANDLE>(process_), 99);
#else
    kill(static_cast<pid_t>(process_), SIGKILL);
#endif
    while (Running()) Pause();
    return -1;
  }
  return exit_code_;
}

#ifndef _WIN32

namespace {

// Every signal whose disposition a program can be given.
void AllSignals(sigset_t* set) {
  sigfillset(set);
  sigdelset(set, SIGKILL);
  sigdelset(set, SIGSTOP);
}

}  // namespace

void UseDefaultSignals() {
  for (int number = 1; number < NSIG; ++number) {
    if (number != SIGKILL && number != SIGSTOP) signal(number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

SpawnAttributes::SpawnAttributes() {
  posix_spawnattr_init(&attributes_);
  sigset_t all;
  AllSignals(&all);
  posix_spawnattr_setsigdefault(&attributes_, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes_, &none);
  posix_spawnattr_setflags(&attributes_,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

SpawnAttributes::~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }

int RunShell(const std::string& command, std::string* output) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  SpawnAttributes attributes;
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, "/bin/sh", &actions, attributes.get(),
                                 const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (failed == 0) {
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) != 0) {
      if (got > 0 && output) output->append(buffer, static_cast<std::size_t>(got));
      if (got < 0 && errno != EINTR) break;
    }
  }
  close(pipe_ends[0]);
  if (failed != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

int RunChildOrTests(int argc, char** argv, const char* variable,
                    int (*body)(const std::string&)) {
  if (const char* argument = std::getenv(variable)) return body(argument);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace test
