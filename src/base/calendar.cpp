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
  // Floor division, so that a time before 1970 falls on its own day.
  std::int64_t days = seconds / 86400;
  std::int64_t of_day = seconds % 86400;
  if (of_day < 0) {
    of_day += 86400;
    --days;
  }
  // Days to a date in eras of 400 years that begin on 1 March, where the
  // leap day comes last in its year.
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t day_of_era = shifted - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
       day_of_era / 146096) /
      365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  const int month = static_cast<int>(
      month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  const int year =
      static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  const int second_of_day = static_cast<int>(of_day);
  return CalendarTime{year, month, day, second_of_day / 3600,
                      second_of_day / 60 % 60, second_of_day % 60};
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
