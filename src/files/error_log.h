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

// The error log beside source for a split that owns its files while it
// runs: entries are formed as WriteErrorLog forms them and gathered, up to
// kGathered bytes, then appended whole in one write under the log's lock
// (so they never mix with another writer's), at the latest when the object
// goes. The log is opened at the first append and kept open; a log that
// cannot be opened is tried again at the next.
class ErrorLog {
 public:
  static constexpr std::size_t kGathered = 64 * 1024;

  explicit ErrorLog(const char* source) : source_(source) {}
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;
  ~ErrorLog() { Flush(); }

  void Write(const char* message);
  // The entry of a message that was reported at the time utc.
  void Write(const char* message, const platform::CalendarTime& utc);
  // Appends the entries gathered so far.
  void Flush();

 private:
  // Opens the log when it is not open yet and appends bytes in one write.
  void AppendNow(const char* bytes, std::size_t length);

  const char* source_;
  platform::File log_;
  platform::Buffer gathered_{0};
  std::size_t used_ = 0;
};

}  // namespace trlog

#endif  // TRLOG_FILES_ERROR_LOG_H
