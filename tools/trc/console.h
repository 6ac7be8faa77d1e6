// What the tool needs of the operating system beyond files: terminals,
// binary standard streams, waiting, and the user's request to stop.
#ifndef TRC_CONSOLE_H
#define TRC_CONSOLE_H

#include <cstdint>
#include <cstdio>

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

// From here on SIGINT and SIGTERM (Ctrl+C and Ctrl+Break on Windows)
// only ask the program to stop, which StopRequested then tells.
void CatchStopRequests();
bool StopRequested();

}  // namespace trc

#endif  // TRC_CONSOLE_H
