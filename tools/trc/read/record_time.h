// The times of a recording: the start time in its header line, which is
// the wall clock of UTC+8, and the time of each record, of which the head
// keeps only the minute and second.
#ifndef TRC_RECORD_TIME_H
#define TRC_RECORD_TIME_H

#include <cstdint>

#include "split/reading.h"

namespace trc {

// Reads "TIME=YYYY-MM-DD hh:mm:ss" from a header text.
using trlog::reading::ParseHeaderTime;

// The Unix time (seconds since 1970-01-01 00:00:00 UTC) of a wall-clock
// time of UTC+8: the same instant 8 hours earlier on the UTC calendar.
std::int64_t UnixTimeOfUtc8(const trlog::reading::CalendarTime& utc8);

using trlog::reading::ParseClockField;

// Places records on a time line in seconds from its start. A record head
// holds only minute and second, which start again every hour, so a
// minute:second earlier than the one before means the hour moved on.
class RecordClock {
 public:
  // Starts at the first record's time.
  RecordClock() = default;
  // Starts at the header's time, whose minute and second are given.
  RecordClock(int minute, int second);

  // Seconds from the start to a record's time. A minute or second text
  // that is no time gives the time of the record before.
  std::int64_t SecondsAt(const char* minute, const char* second);

 private:
  bool started_ = false;
  int last_ = 0;                // minute * 60 + second of the last time
  std::int64_t hour_base_ = 0;  // seconds from the start to that hour
};

}  // namespace trc

#endif  // TRC_RECORD_TIME_H
