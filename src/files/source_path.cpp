#include "files/source_path.h"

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

bool CutSourcePath(const char* source, SourceParts* parts) {
  parts->extension = nullptr;
  if (!CopyBounded(parts->directory, sizeof parts->directory, source)) {
    return false;
  }
  char* last_separator = const_cast<char*>(
      FindLastCharacter(parts->directory, platform::PathSeparator()));
  if (last_separator != nullptr) {
    CopyBounded(parts->base, sizeof parts->base, last_separator + 1);
    *last_separator = '\0';
  } else {
    CopyBounded(parts->base, sizeof parts->base, source);
    if (!FormatDefaultDirectory(parts->directory)) return false;
  }
  char* last_dot = const_cast<char*>(FindLastCharacter(parts->base, '.'));
  if (last_dot != nullptr) {
    *last_dot = '\0';
    parts->extension = last_dot + 1;
  }
  return true;
}

int FormSourceFile(char (&result)[kPathBufferSize], const SourceParts& parts) {
  const char s = platform::PathSeparator();
  // A file name without "." names the file itself, with no dot added.
  return parts.extension != nullptr
             ? FormatBounded(result, sizeof result, "%s%c%s.%s",
                             parts.directory, s, parts.base, parts.extension)
             : FormatBounded(result, sizeof result, "%s%c%s", parts.directory,
                             s, parts.base);
}

int FormSourceDirectory(char (&result)[kPathBufferSize],
                        const SourceParts& parts) {
  return FormatBounded(result, sizeof result, "%s%c", parts.directory,
                       platform::PathSeparator());
}

}  // namespace trlog
