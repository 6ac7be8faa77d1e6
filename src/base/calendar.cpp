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
