#include "record_time.h"

#include <cstring>

#include "base/calendar.h"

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

// Reads exactly count digits at *text and moves past them.
bool ReadDigits(const char** text, int count, int* value) {
  *value = 0;
  for (int i = 0; i < count; ++i) {
    char c = (*text)[i];
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + (c - '0');
  }
  *text += count;
  return true;
}

bool ReadByte(const char** text, char expected) {
  if (**text != expected) return false;
  ++*text;
  return true;
}

}  // namespace

bool ParseHeaderTime(const char* header, trlog::platform::CalendarTime* utc8) {
  const char* text = std::strstr(header, "TIME=");
  if (text == nullptr) return false;
  text += 5;
  // The year has no leading zeros and any number of digits.
  int year = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9' && digits < 6; ++text, ++digits) {
    year = year * 10 + (*text - '0');
  }
  trlog::platform::CalendarTime time = {};
  time.year = year;
  if (digits == 0 || !ReadByte(&text, '-') ||
      !ReadDigits(&text, 2, &time.month) || !ReadByte(&text, '-') ||
      !ReadDigits(&text, 2, &time.day) || !ReadByte(&text, ' ') ||
      !ReadDigits(&text, 2, &time.hour) || !ReadByte(&text, ':') ||
      !ReadDigits(&text, 2, &time.minute) || !ReadByte(&text, ':') ||
      !ReadDigits(&text, 2, &time.second)) {
    return false;
  }
  if (time.month < 1 || time.month > 12 || time.day < 1 ||
      time.day > trlog::DaysInMonth(time.year, time.month) || time.hour > 23 ||
      time.minute > 59 || time.second > 59) {
    return false;
  }
  *utc8 = time;
  return true;
}

std::int64_t UnixTimeOfUtc8(const trlog::platform::CalendarTime& utc8) {
  return DaysFromEpoch(utc8.year, utc8.month, utc8.day) * 86400 +
         utc8.hour * 3600 + utc8.minute * 60 + utc8.second - 8 * 3600;
}

int ParseClockField(const char* text) {
  int value = 0;
  if (!ReadDigits(&text, 2, &value) || *text != '\0' || value > 59) return -1;
  return value;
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
