// The UTC+8 clock of header lines and error log entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/calendar.h"

namespace {

using trlog::CalendarTime;

std::string Show(const CalendarTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

TEST(ShiftToUtc8, AddsEightHoursAndCarriesTheDate) {
  struct Case {
    CalendarTime utc, utc8;
  };
  const Case cases[] = {
      // No carry.
      {{2024, 5, 10, 15, 59, 59}, {2024, 5, 10, 23, 59, 59}},
      {{2024, 5, 10, 0, 0, 0}, {2024, 5, 10, 8, 0, 0}},
      // Exactly midnight.
      {{2024, 5, 10, 16, 0, 0}, {2024, 5, 11, 0, 0, 0}},
      // Year end.
      {{2023, 12, 31, 23, 30, 15}, {2024, 1, 1, 7, 30, 15}},
      // Leap day and a non-leap February.
      {{2024, 2, 28, 18, 0, 0}, {2024, 2, 29, 2, 0, 0}},
      {{2024, 2, 29, 18, 0, 0}, {2024, 3, 1, 2, 0, 0}},
      {{2023, 2, 28, 18, 0, 0}, {2023, 3, 1, 2, 0, 0}},
      // Centuries: 1900 is no leap year, 2000 is one.
      {{1900, 2, 28, 20, 0, 0}, {1900, 3, 1, 4, 0, 0}},
      {{2000, 2, 28, 20, 0, 0}, {2000, 2, 29, 4, 0, 0}},
      {{2100, 2, 28, 20, 0, 0}, {2100, 3, 1, 4, 0, 0}},
      // Months of 30 and 31 days.
      {{2023, 4, 30, 17, 1, 2}, {2023, 5, 1, 1, 1, 2}},
      {{2023, 1, 30, 17, 1, 2}, {2023, 1, 31, 1, 1, 2}},
      {{2023, 1, 31, 17, 1, 2}, {2023, 2, 1, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(trlog::ShiftToUtc8(c.utc)), Show(c.utc8))
        << "UTC " << Show(c.utc);
  }
}

}  // namespace
