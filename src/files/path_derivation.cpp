#include "files/path_derivation.h"

#include <cstring>

#include "files/error_log.h"
#include "files/messages.h"
#include "files/source_path.h"
#include "platform/platform.h"

namespace trlog {

static bool IsForbiddenInFileName(unsigned char byte) {
  return (byte >= 0x01 && byte <= 0x1F) ||
         (byte != 0 && std::strchr("\\/:*?\"<>|", byte) != nullptr);
}

bool CopyFileNamePart(char (&buffer)[kPathBufferSize], const char* text) {
  if (!CopyBounded(buffer, sizeof buffer, text)) return false;
  for (char* p = buffer; *p != '\0';) {
    std::size_t length = platform::CharacterLength(p);
    // A lead byte without its trail byte is no character a name may hold.
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (length == 1 &&
        (IsForbiddenInFileName(byte) || platform::IsLeadByte(byte))) {
      *p = '_';
    }
    p += length;
  }
  return true;
}

bool ParseFilePath(char (&result)[kPathBufferSize], const char* source,
                   PathMode mode, const char* first, const char* second) {
  std::memset(result, 0, sizeof result);
  SourceParts parts;
  if (!CutSourcePath(source, &parts)) return false;

  char first_part[kPathBufferSize];
  char second_part[kPathBufferSize];
  if (!CopyFileNamePart(first_part, first != nullptr ? first : "") ||
      !CopyFileNamePart(second_part, second != nullptr ? second : "")) {
    return false;
  }

  char text[kPathBufferSize] = {};
  const char s = platform::PathSeparator();
  const char* directory = parts.directory;
  const char* base = parts.base;
  int length = 0;
  switch (mode) {
    case kSourceFile:
      length = FormSourceFile(text, parts);
      break;
    case kTagFile:
      length = FormatBounded(text, sizeof text, "%s%c%s%c%s_%s.trc",
                             directory, s, base, s, base, first_part);
      break;
    case kTagDirectionFile:
      length = FormatBounded(text, sizeof text, "%s%c%s%c%s_%s_%s.trc",
                             directory, s, base, s, base, first_part,
                             second_part);
      break;
    case kOutputDirectory:
      length = FormatBounded(text, sizeof text, "%s%c%s%c", directory, s,
                             base, s);
      break;
    case kDescrambledFile:
      length = FormatBounded(text, sizeof text, "%s%c%s%c%s.trc", directory,
                             s, base, s, base);
      break;
    case kSourceDirectory:
      length = FormSourceDirectory(text, parts);
      break;
    default: {
      char message[kPathBufferSize];
      FormatBounded(message, sizeof message, messages::kInvalidPathMode,
                    static_cast<int>(mode));
      WriteErrorLog(message, source);
      length = FormSourceDirectory(text, parts);
      break;
    }
  }
  if (length >= static_cast<int>(sizeof text)) return false;
  std::memcpy(result, text, sizeof result);
  return true;
}

}  // namespace trlog
