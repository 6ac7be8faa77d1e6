// The times the index and search commands show and take: the wall clock
// of UTC+8, in which recordings' header lines are written, as
// "YYYY-MM-DD hh:mm:ss", and seconds from a recording's start.
#ifndef TRC_INDEX_INDEX_TIMES_H
#define TRC_INDEX_INDEX_TIMES_H

#include <string>

namespace trc {

// "2026-12-25 15:51:16" of a Unix time, on the clock of UTC+8.
std::string ClockText(double unix_time);

// Seconds with at least one decimal and at most three: "12.0", "12.5".
std::string SecondsText(double seconds);

// Reads "YYYY-MM-DD", "YYYY-MM-DD hh:mm" or "YYYY-MM-DD hh:mm:ss" (a 'T'
// may stand for the blank) on the clock of UTC+8, or "@SECONDS" since
// 1970 UTC; false for anything else.
bool ParseClockText(const std::string& text, double* unix_time);

}  // namespace trc

#endif  // TRC_INDEX_INDEX_TIMES_H
