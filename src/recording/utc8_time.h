// The fixed UTC+8 wall clock of header lines and error log entries.
#ifndef TRLOG_RECORDING_UTC8_TIME_H
#define TRLOG_RECORDING_UTC8_TIME_H

#include "platform/platform.h"

namespace trlog {

// Adds 8 hours to a UTC time and carries the date by the Gregorian
// calendar across day, month and year ends. Minute and second stay.
platform::CalendarTime ShiftToUtc8(const platform::CalendarTime& utc);

}  // namespace trlog

#endif  // TRLOG_RECORDING_UTC8_TIME_H
