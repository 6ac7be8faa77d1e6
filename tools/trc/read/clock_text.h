// Instants as texts: the ISO 8601 UTC form trc record stores in its session
// facts ("2026-12-25T09:26:15.123Z") and the UTC+8 wall clock that header
// lines, list and info show ("2026-12-25 17:26:15"); durations as people
// read them.
#ifndef TRC_READ_CLOCK_TEXT_H
#define TRC_READ_CLOCK_TEXT_H

#include <cstdint>
#include <string>

namespace trc {

// "YYYY-MM-DDThh:mm:ss.mmmZ" of a Unix time in milliseconds.
std::string IsoTimeText(std::int64_t unix_ms);

// Reads the form IsoTimeText writes (the milliseconds may be left out);
// false for any other text.
bool ParseIsoTime(const std::string& text, std::int64_t* unix_ms);

// "YYYY-MM-DD hh:mm:ss" on the UTC+8 clock.
std::string Utc8DateTimeText(std::int64_t unix_ms);

// "hh:mm:ss" on the UTC+8 clock.
std::string Utc8ClockText(std::int64_t unix_ms);

// The Unix time in milliseconds of a UTC+8 wall-clock date and time.
std::int64_t UnixMsOfUtc8(int year, int month, int day, int hour, int minute,
                          int second);

// Seconds as a duration people read: "12 s", "5 min 05 s", "1 h 05 min 05 s".
std::string DurationText(std::int64_t seconds);

// Milliseconds as DurationText words them, to the nearest tenth of a
// second: "2.2 s", "5 min 05.3 s", "1 h 05 min 05.0 s".
std::string DurationTenthsText(std::int64_t ms);

// Milliseconds as a clock reads a duration: "h:mm:ss", to the nearest
// second, or "h:mm:ss.t", to the nearest tenth, when tenths.
std::string DurationClockText(std::int64_t ms, bool tenths);

// Milliseconds in seconds as a number: "2.2" to the nearest tenth when
// tenths, else "2" to the nearest second.
std::string SecondsNumberText(std::int64_t ms, bool tenths);

}  // namespace trc

#endif  // TRC_READ_CLOCK_TEXT_H
