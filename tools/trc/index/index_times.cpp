// Clock times of UTC+8 to and from text, for the index and search.
#include "index/index_times.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "read/record_time.h"

namespace trc {

std::string ClockText(double unix_time) {
  // Days and seconds of the UTC+8 clock, then the civil date of the day.
  const long long local = static_cast<long long>(std::floor(unix_time)) +
                          8 * 3600;
  long long days = local / 86400;
  long long second_of_day = local % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --days;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long day_of_era = days - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
       day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3
                                                        : shifted_month - 9);
  const long long year = year_of_era + era * 400 + (month <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                year, month, day, second_of_day / 3600,
                second_of_day / 60 % 60, second_of_day % 60);
  return text;
}

std::string SecondsText(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  std::string result = text;
  while (result.size() > 1 && result.back() == '0' &&
         result[result.size() - 2] != '.') {
    result.pop_back();
  }
  return result;
}

bool ParseClockText(const std::string& text, double* unix_time) {
  if (!text.empty() && text[0] == '@') {
    char* end = nullptr;
    const double value = std::strtod(text.c_str() + 1, &end);
    if (end == text.c_str() + 1 || *end != '\0' || !std::isfinite(value)) {
      return false;
    }
    *unix_time = value;
    return true;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char separator = ' ';
  int used = 0;
  const char* c = text.c_str();
  if (std::sscanf(c, "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 ||
      used != 10) {
    return false;
  }
  if (text.size() > 10) {
    int more = 0;
    separator = text[10];
    if ((separator != ' ' && separator != 'T') ||
        std::sscanf(c + 11, "%2d:%2d%n", &hour, &minute, &more) != 2 ||
        more != 5) {
      return false;
    }
    if (text.size() > 16) {
      int seconds_used = 0;
      if (text[16] != ':' ||
          std::sscanf(c + 17, "%2d%n", &second, &seconds_used) != 1 ||
          seconds_used != 2 || text.size() != 19) {
        return false;
      }
    }
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0) {
    return false;
  }
  trlog::reading::CalendarTime utc8 = {};
  utc8.year = year;
  utc8.month = month;
  utc8.day = day;
  utc8.hour = hour;
  utc8.minute = minute;
  utc8.second = second;
  *unix_time = static_cast<double>(UnixTimeOfUtc8(utc8));
  return true;
}

}  // namespace trc
