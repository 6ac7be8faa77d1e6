// The calendar: dates and times of day by the Gregorian calendar, and the
// fixed UTC+8 wall clock of header lines and error log entries.
#ifndef TRLOG_BASE_CALENDAR_H
#define TRLOG_BASE_CALENDAR_H

#include <cstdint>

namespace trlog {

struct CalendarTime {
  int year;
  int month;   // 1 to 12
  int day;     // 1 to 31
  int hour;    // 0 to 23
  int minute;  // 0 to 59
  int second;  // 0 to 59
};

bool IsLeapYear(int year);

// The days of month (1 to 12) in year.
int DaysInMonth(int year, int month);

// The UTC date and time of day that lies seconds after 1970-01-01 00:00:00
// (negative: before), by the proleptic Gregorian calendar, as gmtime gives
// it but in a few arithmetic steps.
CalendarTime CalendarTimeOfSeconds(std::int64_t seconds);

// Adds 8 hours to a UTC time and carries the date by the Gregorian
// calendar across day, month and year ends. Minute and second stay.
CalendarTime ShiftToUtc8(const CalendarTime& utc);

}  // namespace trlog

#endif  // TRLOG_BASE_CALENDAR_H
