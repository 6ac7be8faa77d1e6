// The parts of a recording's path that every name of the splitting side is
// made of, and the recording's own file and directory formed from them.
#ifndef TRLOG_FILES_SOURCE_PATH_H
#define TRLOG_FILES_SOURCE_PATH_H

#include "base/bounded_text.h"

namespace trlog {

struct SourceParts {
  char directory[kPathBufferSize];  // without the separator that ends it
  char base[kPathBufferSize];       // the file name before its last "."
  const char* extension;            // after that "." (in base's buffer), or null
};

// Cuts source into directory (up to its last separator, or the default
// recording directory when it has none), base name and extension (at the
// last "." of the file name; both searches keep double-byte characters
// whole). False when source or the default directory does not fit.
bool CutSourcePath(const char* source, SourceParts* parts);

// "<dir><sep><base>.<ext>" (no dot without an extension) and "<dir><sep>".
// Both return the length formed: the result is usable only below
// kPathBufferSize.
int FormSourceFile(char (&result)[kPathBufferSize], const SourceParts& parts);
int FormSourceDirectory(char (&result)[kPathBufferSize],
                        const SourceParts& parts);

// The last occurrence of c in text that is a character of its own, not the
// trail byte of a double-byte character; nullptr when there is none.
const char* FindLastCharacter(const char* text, char c);

}  // namespace trlog

#endif  // TRLOG_FILES_SOURCE_PATH_H
