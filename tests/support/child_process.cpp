#include "support/child_process.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace test {

void Pause(int milliseconds) {
#ifdef _WIN32
  Sleep(static_cast<DWORD>(milliseconds));
#else
  usleep(static_cast<useconds_t>(milliseconds) * 1000);
#endif
}

ChildProcess::ChildProcess(const char* test_name, const char* variable,
                           const std::string& argument,
                           int (*body)(const std::string&)) {
#ifdef _WIN32
  (void)body;
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  std::string command =
      std::string("\"") + program + "\" --gtest_filter=" + test_name;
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
  (void)test_name;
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

}  // namespace test
