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

// The error log beside source held open from its first entry on, for a
// split that owns its files while it runs: each entry is written as
// WriteErrorLog writes it, without opening the log again. A log that cannot
// be opened is tried again at the next entry.
class ErrorLog {
 public:
  explicit ErrorLog(const char* source) : source_(source) {}
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;
  void Write(const char* message);
  // The entry of a message that was reported at the time utc.
  void Write(const char* message, const platform::CalendarTime& utc);

 private:
  const char* source_;
  platform::File log_;
};

}  // namespace trlog

#endif  // TRLOG_FILES_ERROR_LOG_H
