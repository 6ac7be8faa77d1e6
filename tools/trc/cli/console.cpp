#include "cli/console.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#ifdef _WIN32
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#endif

namespace trc {
namespace {

std::atomic<bool> stop_requested(false);
std::atomic<int> stop_signal(0);  // the first that asked; 0: none yet

#ifdef _WIN32
UINT console_code_page = 0;

void RestoreConsoleCodePage() {
  if (console_code_page != 0) SetConsoleOutputCP(console_code_page);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    int none = 0;
    stop_signal.compare_exchange_strong(none,
                                        event == CTRL_C_EVENT ? 2 : 15);
    stop_requested = true;
    return TRUE;
  }
  return FALSE;
}
#else
void OnStopSignal(int signal) {
  int none = 0;
  stop_signal.compare_exchange_strong(none, signal);
  stop_requested = true;
}
#endif

}  // namespace

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  // A console, not any character device: _isatty is true for NUL too.
  DWORD mode = 0;
  const HANDLE handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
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

#ifdef _WIN32

struct KeyReader::SavedModes {};

KeyReader::KeyReader() { active_ = IsTerminal(stdin); }

KeyReader::~KeyReader() {}

int KeyReader::ReadKey(double seconds) {
  const std::int64_t end =
      SteadyMilliseconds() + static_cast<std::int64_t>(seconds * 1000.0);
  for (;;) {
    if (StopRequested()) return -1;
    if (active_ && _kbhit()) return _getch();
    const std::int64_t left = end - SteadyMilliseconds();
    if (left <= 0) return -1;
    Sleep(static_cast<DWORD>(left > 20 ? 20 : left));
  }
}

#else

struct KeyReader::SavedModes {
  termios modes;
};

KeyReader::KeyReader() {
  termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  saved_.reset(new SavedModes{modes});
  // Signals (Ctrl+C) stay on: they ask the program to stop.
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  active_ = tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
}

KeyReader::~KeyReader() {
  if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->modes);
}

int KeyReader::ReadKey(double seconds) {
  if (!active_) {
    SleepSeconds(seconds);
    return -1;
  }
  const std::int64_t end =
      SteadyMilliseconds() + static_cast<std::int64_t>(seconds * 1000.0);
  for (;;) {
    if (StopRequested()) return -1;
    std::int64_t left = end - SteadyMilliseconds();
    if (left < 0) left = 0;
    // In short steps, so that a stop request is answered at once.
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, static_cast<int>(left > 50 ? 50 : left)) > 0) {
      unsigned char key;
      if (read(STDIN_FILENO, &key, 1) == 1) return key;
      active_ = false;  // the terminal went away
      return -1;
    }
    if (left == 0) return -1;
  }
}

#endif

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

void CatchEndingSignals() {
#ifdef _WIN32
  CatchStopRequests();
#else
  static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (const int signal : kSignals) {
    struct sigaction found = {};
    if (sigaction(signal, nullptr, &found) == 0 &&
        found.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
#endif
}

int StopStatus() {
  const int signal = stop_signal;
  return 128 + (signal != 0 ? signal : 2);
}

}  // namespace trc
