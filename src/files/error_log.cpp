#include "files/error_log.h"

#include <cstring>

#include "files/path_derivation.h"
#include "recording/bounded_text.h"
#include "recording/utc8_time.h"

namespace trlog {

int FormatLogPrefix(char (&buffer)[32], const platform::CalendarTime& utc) {
  const platform::CalendarTime local = ShiftToUtc8(utc);
  return FormatBounded(buffer, sizeof buffer, "%d/%02d %02d:%02d:%02d\t",
                       local.month, local.day, local.hour, local.minute,
                       local.second);
}

void WriteErrorLog(const char* message, const char* source) {
  char directory[kPathBufferSize];
  if (!ParseFilePath(directory, source, kSourceDirectory)) return;
  char path[kPathBufferSize];
  if (FormatBounded(path, sizeof path, "%s%s", directory, kErrorLogName) >=
      static_cast<int>(sizeof path)) {
    return;
  }

  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.share = platform::Share::ReadWrite;
  options.disposition = platform::Disposition::OpenAlways;
  platform::File log(platform::OpenFile(path, options));
  if (!log.IsOpen()) return;
  platform::SeekFile(log.Handle(), 0, platform::SeekFrom::End);

  char prefix[32];
  int prefix_length = FormatLogPrefix(prefix, platform::CurrentUtcTime());
  platform::WriteFile(log.Handle(), prefix,
                      static_cast<std::uint32_t>(prefix_length));
  platform::WriteFile(log.Handle(), message,
                      static_cast<std::uint32_t>(std::strlen(message)));
  platform::WriteFile(log.Handle(), "\r\n\r\n", 4);
}

}  // namespace trlog
