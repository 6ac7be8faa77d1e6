// ParseFilePath: every directory and file name the splitting side uses,
// derived from the path of the recording being split.
#ifndef TRLOG_FILES_PATH_DERIVATION_H
#define TRLOG_FILES_PATH_DERIVATION_H

#include "base/bounded_text.h"

namespace trlog {

// The layouts ParseFilePath forms; <sep> is the platform's separator.
enum PathMode {
  kSourceFile = 1,          // <dir><sep><base>.<ext>
  kTagFile = 2,             // <dir><sep><base><sep><base>_<first>.trc
  kTagDirectionFile = 3,    // <dir><sep><base><sep><base>_<first>_<second>.trc
  kOutputDirectory = 4,     // <dir><sep><base><sep>
  kSourceDirectory = 5,     // <dir><sep>
  kDescrambledFile = 6,     // <dir><sep><base><sep><base>.trc
};

// Cuts source into directory (up to its last separator, or the default
// recording directory when it has none), base name and extension (at the
// last "." of the file name; both searches keep double-byte characters
// whole) and forms the mode's layout in result. first and second (the tag
// and the direction, for modes 2 and 3) have bytes a file name may not hold
// replaced by '_'. An invalid mode is logged beside source and answered as
// mode 5. Returns false, leaving result empty, when source or the result
// would not fit in a path buffer: a cut name could name another file.
bool ParseFilePath(char (&result)[kPathBufferSize], const char* source,
                   int mode, const char* first = nullptr,
                   const char* second = nullptr);

// The last occurrence of c in text that is a character of its own, not the
// trail byte of a double-byte character; nullptr when there is none.
const char* FindLastCharacter(const char* text, char c);

// Copies text into buffer with every byte that Windows forbids in a file
// name (0x01 to 0x1F and \ / : * ? " < > |), and every lead byte without
// its trail byte, replaced by '_'; trail bytes of double-byte characters
// stay. Returns false when it does not fit.
bool CopyFileNamePart(char (&buffer)[kPathBufferSize], const char* text);

}  // namespace trlog

#endif  // TRLOG_FILES_PATH_DERIVATION_H
