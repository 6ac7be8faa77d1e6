#include "console.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

namespace trc {
namespace {

std::atomic<bool> stop_requested(false);

#ifdef _WIN32
UINT console_code_page = 0;

void RestoreConsoleCodePage() {
  if (console_code_page != 0) SetConsoleOutputCP(console_code_page);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    stop_requested = true;
    return TRUE;
  }
  return FALSE;
}
#else
void OnStopSignal(int) { stop_requested = true; }
#endif

}  // namespace

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

void UseBinaryMode(std::FILE* stream) {
#ifdef _WIN32
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}

void UseUtf8Console() {
#ifdef _WIN32
  if (console_code_page != 0 || !IsTerminal(stdout)) return;
  console_code_page = GetConsoleOutputCP();
  if (console_code_page != 0 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreConsoleCodePage);
  }
#endif
}

void SleepSeconds(double seconds) {
  // In short steps, so that a stop request is answered at once.
  const std::int64_t end =
      SteadyMilliseconds() + static_cast<std::int64_t>(seconds * 1000.0);
  for (;;) {
    if (StopRequested()) return;
    std::int64_t left = end - SteadyMilliseconds();
    if (left <= 0) return;
    if (left > 50) left = 50;
#ifdef _WIN32
    Sleep(static_cast<DWORD>(left));
#else
    struct timespec pause = {0, static_cast<long>(left) * 1000000L};
    nanosleep(&pause, nullptr);
#endif
  }
}

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CatchStopRequests() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

bool StopRequested() { return stop_requested; }

}  // namespace trc
