#include "recording/file_names.h"

#include <cstring>

#include "platform/platform.h"

namespace trlog {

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

}  // namespace trlog
