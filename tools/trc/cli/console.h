// What the tool needs of the operating system beyond files: terminals,
// binary standard streams, waiting, and the user's request to stop.
#ifndef TRC_CONSOLE_H
#define TRC_CONSOLE_H

#include <cstdint>
#include <cstdio>
#include <memory>

namespace trc {

// True when stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// Makes stream pass bytes unchanged (Windows would turn "\n" into "\r\n").
void UseBinaryMode(std::FILE* stream);

// Makes a Windows console show the UTF-8 text the tool prints; the
// console's code page is set back when the program ends. Nothing natively.
void UseUtf8Console();

// Sleeps; returns early when a stop was requested.
void SleepSeconds(double seconds);

// Milliseconds of a clock that only goes forward.
std::int64_t SteadyMilliseconds();

// Keys typed at the terminal that is standard input, one at a time, without
// echo and without waiting for a line; the terminal is set back when the
// reader goes. Inactive when standard input is no terminal.
class KeyReader {
 public:
  KeyReader();
  ~KeyReader();
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  bool active() const { return active_; }
  // Waits up to seconds for a key; -1 when none came (or a stop was
  // requested). Inactive, it only waits.
  int ReadKey(double seconds);

 private:
  struct SavedModes;  // the terminal's modes as found
  std::unique_ptr<SavedModes> saved_;
  bool active_ = false;
};

// From here on SIGINT and SIGTERM (Ctrl+C and Ctrl+Break on Windows)
// only ask the program to stop, which StopRequested then tells.
void CatchStopRequests();
bool StopRequested();

// As CatchStopRequests, and SIGHUP too (the terminal went away); a signal
// the program was started with ignored stays ignored.
void CatchEndingSignals();

// The exit status of a command a stop request ended: 128 and the signal
// (130 SIGINT or Ctrl+C, 143 SIGTERM or Ctrl+Break, 129 SIGHUP).
int StopStatus();

}  // namespace trc

#endif  // TRC_CONSOLE_H
