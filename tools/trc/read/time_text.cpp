// Moments of a session as people write them, read against its times.
#include "read/time_text.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "read/clock_text.h"

namespace trc {
namespace {

constexpr std::int64_t kDayMs = 86400000;
constexpr std::int64_t kUtc8Ms = 8 * 3600000LL;

// A number of digits with an optional fraction ("5", "05.25"); false for
// anything else. *digits gets the count of whole digits.
bool ReadField(const std::string& text, double* value, std::size_t* digits,
               bool fraction) {
  std::size_t at = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  *digits = at;
  if (at == 0 || at > 12) return false;
  if (at < text.size()) {
    if (!fraction || text[at] != '.' || at + 1 == text.size()) return false;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
  }
  *value = std::strtod(text.c_str(), nullptr);
  return true;
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = text.find(':', from);
    fields.push_back(text.substr(from, colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return fields;
}

enum class Form { kNone, kSeconds, kClockOrOffset, kDateTime };

struct Parsed {
  Form form = Form::kNone;
  double seconds = 0;       // from the start; of the day for a clock time
  bool two_digit_hour = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

Parsed Parse(const std::string& text) {
  Parsed parsed;
  // "YYYY-MM-DD hh:mm:ss" or with a T between them.
  if (text.size() == 19 && text[4] == '-' && text[7] == '-' &&
      (text[10] == ' ' || text[10] == 'T') && text[13] == ':' &&
      text[16] == ':') {
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%*c%2d:%2d:%2d", &parsed.year,
                    &parsed.month, &parsed.day, &parsed.hour, &parsed.minute,
                    &parsed.second) == 6 &&
        parsed.month >= 1 && parsed.month <= 12 && parsed.day >= 1 &&
        parsed.day <= 31 && parsed.hour <= 23 && parsed.minute <= 59 &&
        parsed.second <= 59) {
      parsed.form = Form::kDateTime;
    }
    return parsed;
  }
  const std::vector<std::string> fields = Fields(text);
  if (fields.size() > 3) return parsed;
  double values[3] = {};
  std::size_t digits[3] = {};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const bool last = i + 1 == fields.size();
    if (!ReadField(fields[i], &values[i], &digits[i], last)) return parsed;
    // Minutes and seconds after the first field: two digits, below 60.
    if (i > 0 && (digits[i] != 2 || values[i] >= 60)) return parsed;
  }
  if (fields.size() == 1) {
    parsed.form = Form::kSeconds;
    parsed.seconds = values[0];
  } else if (fields.size() == 2) {
    parsed.form = Form::kSeconds;
    parsed.seconds = values[0] * 60 + values[1];
  } else {
    parsed.form = Form::kClockOrOffset;
    parsed.seconds = values[0] * 3600 + values[1] * 60 + values[2];
    parsed.two_digit_hour = digits[0] == 2 && values[0] < 24;
  }
  return parsed;
}

std::string Offset(std::int64_t ms) {
  const std::int64_t seconds = ms / 1000;
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld",
                  static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld",
                  static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

// The last moment of the session: its stored end, else the end of its
// last record's second (the heads keep whole seconds).
std::int64_t LastMoment(const RecordingTimes& times) {
  std::int64_t end = times.has_records ? times.last.ms : 0;
  if (times.has_records && !times.last.exact) end += 999;
  if (times.has_end && times.end_ms > end) end = times.end_ms;
  return end;
}

}  // namespace

bool IsTimeText(const std::string& text) {
  return Parse(text).form != Form::kNone;
}

std::string SessionEndText(const RecordingTimes& times) {
  const std::int64_t end = times.has_end ? LastMoment(times)
                           : times.has_records ? times.last.ms
                                               : 0;
  std::string text = std::string("the session ends ") +
                     (times.last.certain ? "at " : "at the least at ") +
                     Offset(end);
  if (times.has_clock) {
    text += " (" + Utc8DateTimeText(times.start_unix_ms + end) + " UTC+8)";
  }
  return text;
}

bool ParseSessionTime(const std::string& text, const RecordingTimes& times,
                      std::int64_t* ms, std::string* error) {
  const Parsed parsed = Parse(text);
  const std::int64_t end = LastMoment(times);
  std::int64_t at = 0;
  switch (parsed.form) {
    case Form::kNone:
      *error = "'" + text +
               "' is no time: seconds, m:ss, h:mm:ss, the clock time hh:mm:ss "
               "or YYYY-MM-DD hh:mm:ss";
      return false;
    case Form::kSeconds:
      at = static_cast<std::int64_t>(parsed.seconds * 1000 + 0.5);
      break;
    case Form::kClockOrOffset: {
      at = static_cast<std::int64_t>(parsed.seconds * 1000 + 0.5);
      if (parsed.two_digit_hour && times.has_clock) {
        // The first time the session's clock shows it, from the start on.
        const std::int64_t start_of_day =
            (times.start_unix_ms + kUtc8Ms) % kDayMs;
        const std::int64_t from_start =
            ((at - start_of_day) % kDayMs + kDayMs) % kDayMs;
        if (from_start <= end) at = from_start;
      }
      break;
    }
    case Form::kDateTime:
      if (!times.has_clock) {
        *error = "'" + text +
                 "' is a clock time, and the header line has no time to "
                 "count it from";
        return false;
      }
      at = UnixMsOfUtc8(parsed.year, parsed.month, parsed.day, parsed.hour,
                        parsed.minute, parsed.second) -
           times.start_unix_ms;
      if (at < 0) {
        *error = "'" + text + "' is before the session starts, at " +
                 Utc8DateTimeText(times.start_unix_ms) + " UTC+8";
        return false;
      }
      break;
  }
  if (at > end) {
    *error = "'" + text + "' is past the end: " + SessionEndText(times);
    return false;
  }
  *ms = at;
  return true;
}

}  // namespace trc
