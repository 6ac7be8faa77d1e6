// Instants as texts: ISO 8601 UTC and the UTC+8 wall clock.
#include "read/clock_text.h"

#include <cstdio>


namespace trc {
namespace {

constexpr std::int64_t kUtc8Ms = 8 * 3600 * 1000LL;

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

// The date and time of day of seconds since 1970-01-01 00:00:00.
struct Civil {
  int year, month, day, hour, minute, second;
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b);

Civil CivilOfSeconds(std::int64_t seconds) {
  std::int64_t days = FloorDiv(seconds, 86400);
  const std::int64_t of_day = seconds - days * 86400;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
       day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  Civil civil;
  civil.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  civil.month = static_cast<int>(shifted_month < 10 ? shifted_month + 3
                                                    : shifted_month - 9);
  civil.year = static_cast<int>(year_of_era + era * 400 + (civil.month <= 2));
  civil.hour = static_cast<int>(of_day / 3600);
  civil.minute = static_cast<int>(of_day / 60 % 60);
  civil.second = static_cast<int>(of_day % 60);
  return civil;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool Digits(const std::string& text, std::size_t at, std::size_t count,
            int* value) {
  if (at + count > text.size()) return false;
  int result = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  *value = result;
  return true;
}

}  // namespace

std::string IsoTimeText(std::int64_t unix_ms) {
  const std::int64_t seconds = FloorDiv(unix_ms, 1000);
  const Civil t = CivilOfSeconds(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                t.year, t.month, t.day, t.hour, t.minute, t.second,
                static_cast<int>(unix_ms - seconds * 1000));
  return text;
}

bool ParseIsoTime(const std::string& text, std::int64_t* unix_ms) {
  int year, month, day, hour, minute, second, ms = 0;
  if (!Digits(text, 0, 4, &year) || text.size() < 20 || text[4] != '-' ||
      !Digits(text, 5, 2, &month) || text[7] != '-' ||
      !Digits(text, 8, 2, &day) || text[10] != 'T' ||
      !Digits(text, 11, 2, &hour) || text[13] != ':' ||
      !Digits(text, 14, 2, &minute) || text[16] != ':' ||
      !Digits(text, 17, 2, &second)) {
    return false;
  }
  std::size_t at = 19;
  if (text[at] == '.') {
    if (!Digits(text, at + 1, 3, &ms)) return false;
    at += 4;
  }
  if (at + 1 != text.size() || text[at] != 'Z') return false;
  if (month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return false;
  }
  *unix_ms = (DaysFromEpoch(year, month, day) * 86400 + hour * 3600 +
              minute * 60 + second) * 1000 + ms;
  return true;
}

std::string Utc8DateTimeText(std::int64_t unix_ms) {
  const Civil t = CivilOfSeconds(FloorDiv(unix_ms + kUtc8Ms, 1000));
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string Utc8ClockText(std::int64_t unix_ms) {
  return Utc8DateTimeText(unix_ms).substr(11);
}

std::int64_t UnixMsOfUtc8(int year, int month, int day, int hour, int minute,
                          int second) {
  return (DaysFromEpoch(year, month, day) * 86400 + hour * 3600 +
          minute * 60 + second) * 1000 - kUtc8Ms;
}

std::string DurationText(std::int64_t seconds) {
  char text[64];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s",
                  static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
  } else if (seconds >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s",
                  static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
  }
  return text;
}

namespace {

// ms rounded to the nearest tenth (tenths) or second, in those units; a
// negative span is none.
std::int64_t Rounded(std::int64_t ms, bool tenths) {
  const std::int64_t unit = tenths ? 100 : 1000;
  return ms <= 0 ? 0 : (ms + unit / 2) / unit;
}

}  // namespace

std::string DurationTenthsText(std::int64_t ms) {
  const std::int64_t tenths = Rounded(ms, true);
  const long long seconds = static_cast<long long>(tenths / 10);
  const int tenth = static_cast<int>(tenths % 10);
  char text[64];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min %02lld.%d s",
                  seconds / 3600, seconds / 60 % 60, seconds % 60, tenth);
  } else if (seconds >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld.%d s", seconds / 60,
                  seconds % 60, tenth);
  } else {
    std::snprintf(text, sizeof text, "%lld.%d s", seconds, tenth);
  }
  return text;
}

std::string DurationClockText(std::int64_t ms, bool tenths) {
  const std::int64_t units = Rounded(ms, tenths);
  const long long seconds = static_cast<long long>(tenths ? units / 10 : units);
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  std::string clock = text;
  if (tenths) clock += "." + std::to_string(units % 10);
  return clock;
}

std::string SecondsNumberText(std::int64_t ms, bool tenths) {
  const std::int64_t units = Rounded(ms, tenths);
  if (!tenths) return std::to_string(units);
  return std::to_string(units / 10) + "." + std::to_string(units % 10);
}

}  // namespace trc
