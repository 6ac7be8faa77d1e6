#include "read/record_time.h"

#include <cstring>

#include "split/reading.h"

namespace trc {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromEpoch(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const int shifted_month = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::int64_t UnixTimeOfUtc8(const trlog::reading::CalendarTime& utc8) {
  return DaysFromEpoch(utc8.year, utc8.month, utc8.day) * 86400 +
         utc8.hour * 3600 + utc8.minute * 60 + utc8.second - 8 * 3600;
}

RecordClock::RecordClock(int minute, int second)
    : started_(true), last_(minute * 60 + second), hour_base_(-last_) {}

std::int64_t RecordClock::SecondsAt(const char* minute, const char* second) {
  const int m = ParseClockField(minute);
  const int s = ParseClockField(second);
  if (m >= 0 && s >= 0) {
    const int now = m * 60 + s;
    if (!started_) {
      started_ = true;
      hour_base_ = -now;
    } else if (now < last_) {
      hour_base_ += 3600;
    }
    last_ = now;
  }
  return started_ ? hour_base_ + last_ : 0;
}

}  // namespace trc
