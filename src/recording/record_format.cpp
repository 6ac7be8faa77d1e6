#include "recording/record_format.h"

#include <cstring>

namespace trlog {

void ScrambleBuffer(char* buffer, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    buffer[i] = static_cast<char>(buffer[i] ^ kKeyByte);
  }
}

bool FormatRecordingFileName(char (&buffer)[kPathBufferSize],
                             const char* directory, int number, int part) {
  int length = FormatBounded(buffer, sizeof buffer, "%s%cGR%03d%03d.trc",
                             directory, platform::PathSeparator(), number,
                             part);
  if (length >= static_cast<int>(sizeof buffer)) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

bool FormatDefaultDirectory(char (&buffer)[kPathBufferSize]) {
  char root[kPathBufferSize];
  std::memset(root, 0, sizeof root);
  if (!platform::DefaultDirectoryRoot(root, sizeof root)) {
    std::memset(buffer, 0, sizeof buffer);
    return false;
  }
  return FormatBounded(buffer, sizeof buffer, "%s%c%s", root,
                       platform::PathSeparator(), kDefaultDirectoryName) <
         static_cast<int>(sizeof buffer);
}

int FormatHeaderLine(char (&buffer)[kPathBufferSize],
                     const platform::CalendarTime& utc8, const char* version,
                     int scrambling_flag) {
  const char* kFormat = "TIME=%d-%02d-%02d %02d:%02d:%02d|TRVERSION=%.*s|"
                        "ENCRYPT=%d\n\n";
  int version_length = static_cast<int>(std::strlen(version));
  int length = FormatBounded(buffer, sizeof buffer, kFormat, utc8.year,
                             utc8.month, utc8.day, utc8.hour, utc8.minute,
                             utc8.second, version_length, version,
                             scrambling_flag);
  int limit = static_cast<int>(sizeof buffer) - 1;
  if (length > limit) {
    // Cut the version text by what does not fit, so the line ends whole.
    version_length -= length - limit;
    if (version_length < 0) version_length = 0;
    length = FormatBounded(buffer, sizeof buffer, kFormat, utc8.year,
                           utc8.month, utc8.day, utc8.hour, utc8.minute,
                           utc8.second, version_length, version,
                           scrambling_flag);
  }
  return length;
}

int FormatRecordHead(char (&buffer)[kPathBufferSize], const char* tag,
                     const char* direction, int length, int minute,
                     int second) {
  return FormatBounded(buffer, sizeof buffer, "\xFE\xFF%s%s-%d-%02d:%02d\n",
                       tag, direction, length, minute, second);
}

}  // namespace trlog
