#include "files/path_derivation.h"

#include <cstring>

#include "files/error_log.h"
#include "files/messages.h"
#include "platform/platform.h"
#include "recording/file_names.h"

namespace trlog {

const char* FindLastCharacter(const char* text, char c) {
  const char* last = nullptr;
  for (const char* p = text; *p != '\0'; p += platform::CharacterLength(p)) {
    if (*p == c) last = p;
  }
  return last;
}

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
                   int mode, const char* first, const char* second) {
  char directory[kPathBufferSize];
  char name[kPathBufferSize];
  char text[kPathBufferSize];
  std::memset(result, 0, sizeof result);
  std::memset(text, 0, sizeof text);
  if (!CopyBounded(directory, sizeof directory, source)) return false;

  const char separator = platform::PathSeparator();
  char* last_separator =
      const_cast<char*>(FindLastCharacter(directory, separator));
  if (last_separator != nullptr) {
    CopyBounded(name, sizeof name, last_separator + 1);
    *last_separator = '\0';
  } else {
    CopyBounded(name, sizeof name, source);
    if (!FormatDefaultDirectory(directory)) return false;
  }

  const char* extension = nullptr;
  char* last_dot = const_cast<char*>(FindLastCharacter(name, '.'));
  if (last_dot != nullptr) {
    *last_dot = '\0';
    extension = last_dot + 1;
  }
  const char* base = name;

  char first_part[kPathBufferSize];
  char second_part[kPathBufferSize];
  if (!CopyFileNamePart(first_part, first != nullptr ? first : "") ||
      !CopyFileNamePart(second_part, second != nullptr ? second : "")) {
    return false;
  }

  const char s = separator;
  int length = 0;
  switch (mode) {
    case kSourceFile:
      // A file name without "." names the file itself, with no dot added.
      length = extension != nullptr
                   ? FormatBounded(text, sizeof text, "%s%c%s.%s", directory,
                                   s, base, extension)
                   : FormatBounded(text, sizeof text, "%s%c%s", directory, s,
                                   base);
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
    default: {
      if (mode != kSourceDirectory) {
        char message[kPathBufferSize];
        FormatBounded(message, sizeof message, messages::kInvalidPathMode,
                      mode);
        WriteErrorLog(message, source);
      }
      length = FormatBounded(text, sizeof text, "%s%c", directory, s);
      break;
    }
  }
  if (length >= static_cast<int>(sizeof text)) return false;
  std::memcpy(result, text, sizeof result);
  return true;
}

}  // namespace trlog
