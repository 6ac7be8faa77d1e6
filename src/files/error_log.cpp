#include "files/error_log.h"

#include <cstring>

#include "files/source_path.h"
#include "base/bounded_text.h"
#include "base/calendar.h"

namespace trlog {

int FormatLogPrefix(char (&buffer)[32], const platform::CalendarTime& utc) {
  const platform::CalendarTime local = ShiftToUtc8(utc);
  return FormatBounded(buffer, sizeof buffer, "%d/%02d %02d:%02d:%02d\t",
                       local.month, local.day, local.hour, local.minute,
                       local.second);
}

// True when file is the recording that source names: a log never goes
// into the recording it reports on, under whatever name.
static bool IsSourceFile(platform::FileHandle file, const SourceParts& parts) {
  char name[kPathBufferSize];
  platform::FileIdentity log, recording;
  return FormSourceFile(name, parts) < static_cast<int>(sizeof name) &&
         platform::IdentifyPath(name, &recording) &&
         platform::IdentifyFile(file, &log) &&
         platform::SameFile(log, recording);
}

// Opens the error log beside source, creating it when missing, unless it is
// the recording itself.
static bool OpenErrorLog(const char* source, platform::File* log) {
  SourceParts parts;
  char directory[kPathBufferSize];
  if (!CutSourcePath(source, &parts) ||
      FormSourceDirectory(directory, parts) >=
          static_cast<int>(sizeof directory)) {
    return false;
  }
  char path[kPathBufferSize];
  if (FormatBounded(path, sizeof path, "%s%s", directory, kErrorLogName) >=
      static_cast<int>(sizeof path)) {
    return false;
  }

  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.share = platform::Share::ReadWrite;
  options.disposition = platform::Disposition::OpenAlways;
  options.refuse_symbolic_link = true;
  log->Reset(platform::OpenFile(path, options));
  if (log->IsOpen() && IsSourceFile(log->Handle(), parts)) {
    log->Reset(platform::kNoFile);
  }
  return log->IsOpen();
}

// Forms the entry of message at the time utc (prefix, message, "\r\n\r\n")
// in fixed when it fits, else in large. Returns it, null when no buffer
// holds it, with its length in *length.
static const char* FormEntry(const char* message,
                             const platform::CalendarTime& utc,
                             char (&fixed)[512], platform::Buffer* large,
                             std::size_t* length) {
  char prefix[32];
  const std::size_t prefix_length =
      static_cast<std::size_t>(FormatLogPrefix(prefix, utc));
  const std::size_t message_length = std::strlen(message);
  *length = prefix_length + message_length + 4;
  if (*length > sizeof fixed) large->Reset(*length);
  char* entry = *length > sizeof fixed ? large->Data() : fixed;
  if (entry == nullptr) return nullptr;
  std::memcpy(entry, prefix, prefix_length);
  std::memcpy(entry + prefix_length, message, message_length);
  std::memcpy(entry + prefix_length + message_length, "\r\n\r\n", 4);
  return entry;
}

static void AppendEntry(platform::FileHandle log, const char* message,
                        const platform::CalendarTime& utc) {
  // The entry goes down in one write, so that entries appended by several
  // processes at once never mix.
  char fixed[512];
  platform::Buffer large(0);
  std::size_t length = 0;
  const char* entry = FormEntry(message, utc, fixed, &large, &length);
  if (entry != nullptr) {
    platform::AppendFile(log, entry, static_cast<std::uint32_t>(length));
  }
}

void WriteErrorLog(const char* message, const char* source) {
  platform::File log;
  if (OpenErrorLog(source, &log)) {
    AppendEntry(log.Handle(), message, platform::CurrentUtcTime());
  }
}

void ErrorLog::Write(const char* message) {
  Write(message, platform::CurrentUtcTime());
}

void ErrorLog::Write(const char* message, const platform::CalendarTime& utc) {
  char fixed[512];
  platform::Buffer large(0);
  std::size_t length = 0;
  const char* entry = FormEntry(message, utc, fixed, &large, &length);
  if (entry == nullptr) return;
  if (gathered_.Data() == nullptr) gathered_.Reset(kGathered);
  if (used_ + length > kGathered) Flush();
  if (gathered_.Data() == nullptr || length > kGathered) {
    AppendNow(entry, length);  // nowhere to gather it: it goes down alone
    return;
  }
  std::memcpy(gathered_.Data() + used_, entry, length);
  used_ += length;
}

void ErrorLog::Flush() {
  if (used_ == 0) return;
  AppendNow(gathered_.Data(), used_);
  used_ = 0;
}

void ErrorLog::AppendNow(const char* bytes, std::size_t length) {
  if (log_.IsOpen() || OpenErrorLog(source_, &log_)) {
    platform::AppendFile(log_.Handle(), bytes,
                         static_cast<std::uint32_t>(length));
  }
}

}  // namespace trlog
