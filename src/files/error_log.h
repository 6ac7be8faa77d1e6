// WriteErrorLog: appends timestamped messages to LogonError.txt beside a
// recording.
#ifndef TRLOG_FILES_ERROR_LOG_H
#define TRLOG_FILES_ERROR_LOG_H

#include "platform/platform.h"

namespace trlog {

// The name of the error log in the recording's directory.
constexpr const char* kErrorLogName = "LogonError.txt";

// Forms an entry's prefix "M/DD hh:mm:ss\t" from a UTC time shifted to
// UTC+8. Returns its length (14 or 15 bytes).
int FormatLogPrefix(char (&buffer)[32], const platform::CalendarTime& utc);

// Appends one entry (prefix, message, "\r\n\r\n") to the error log in the
// directory of source, whole, in one write at its end under a lock of the
// log. The log is created when missing but its directory never is; an
// entry that cannot be written is dropped without a word.
void WriteErrorLog(const char* message, const char* source);

}  // namespace trlog

#endif  // TRLOG_FILES_ERROR_LOG_H
