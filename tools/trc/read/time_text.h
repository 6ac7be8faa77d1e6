// Moments of a session as people write them: seconds from the start
// ("12.5"), m:ss ("1:05"), h:mm:ss ("1:05:07"), the clock time list shows
// ("08:05:07", UTC+8) and the date and time info shows
// ("2024-03-01 08:05:07"). A time with a two-digit hour is the clock time
// when the session's clock passes it, else h:mm:ss from the start.
#ifndef TRC_READ_TIME_TEXT_H
#define TRC_READ_TIME_TEXT_H

#include <cstdint>
#include <string>

#include "read/true_time.h"

namespace trc {

// True when text has one of the forms, whatever the recording; the check
// of an option before the recording is read.
bool IsTimeText(const std::string& text);

// The moment text names in milliseconds from the start of times (the
// header line's time, as the exports count). False with *error for a text
// of no form, a clock time of a recording without one, a moment before the
// start, or one past the end, which says when the session ends.
bool ParseSessionTime(const std::string& text, const RecordingTimes& times,
                      std::int64_t* ms, std::string* error);

// "the session ends at 5:07 (2024-03-01 08:05:07 UTC+8)".
std::string SessionEndText(const RecordingTimes& times);

}  // namespace trc

#endif  // TRC_READ_TIME_TEXT_H
