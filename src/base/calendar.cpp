#include "base/calendar.h"

namespace trlog {

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30,
                                31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[(month - 1) % 12];
}

CalendarTime CalendarTimeOfSeconds(std::int64_t seconds) {
  // One 64-bit division, floored so that a time before 1970 falls on its own
  // day; the rest fits 32 bits (days to beyond the year 5,000,000), which
  // costs 32-bit builds no library calls.
  std::int64_t whole_days = seconds / 86400;
  int of_day = static_cast<int>(seconds - whole_days * 86400);
  if (of_day < 0) {
    of_day += 86400;
    --whole_days;
  }
  // Days to a date in eras of 400 years that begin on 1 March, where the
  // leap day comes last in its year.
  const std::int32_t shifted = static_cast<std::int32_t>(whole_days) + 719468;
  const std::int32_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int32_t day_of_era = shifted - era * 146097;
  const std::int32_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
       day_of_era / 146096) /
      365;
  const std::int32_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int32_t month_from_march = (5 * day_of_year + 2) / 153;
  const int day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  const int month =
      month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  const int year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return CalendarTime{year, month, day, of_day / 3600, of_day / 60 % 60,
                      of_day % 60};
}

CalendarTime ShiftToUtc8(const CalendarTime& utc) {
  CalendarTime shifted = utc;
  shifted.hour += 8;
  if (shifted.hour >= 24) {
    shifted.hour -= 24;
    if (++shifted.day > DaysInMonth(shifted.year, shifted.month)) {
      shifted.day = 1;
      if (++shifted.month > 12) {
        shifted.month = 1;
        ++shifted.year;
      }
    }
  }
  return shifted;
}

}  // namespace trlog
