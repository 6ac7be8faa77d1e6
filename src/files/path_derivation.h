// ParseFilePath: every directory and file name the splitting side uses,
// derived from the path of the recording being split.
#ifndef TRLOG_FILES_PATH_DERIVATION_H
#define TRLOG_FILES_PATH_DERIVATION_H

#include "base/bounded_text.h"
#include "files/source_path.h"

namespace trlog {

// The layouts ParseFilePath forms; <sep> is the platform's separator.
// Any other value is an invalid mode.
enum PathMode : int {
  kSourceFile = 1,          // <dir><sep><base>.<ext>
  kTagFile = 2,             // <dir><sep><base><sep><base>_<first>.trc
  kTagDirectionFile = 3,    // <dir><sep><base><sep><base>_<first>_<second>.trc
  kOutputDirectory = 4,     // <dir><sep><base><sep>
  kSourceDirectory = 5,     // <dir><sep>
  kDescrambledFile = 6,     // <dir><sep><base><sep><base>.trc
};

// Cuts source into its parts (CutSourcePath) and forms the mode's layout in result. first and second (the tag
// and the direction, for modes 2 and 3) have bytes a file name may not hold
// replaced by '_'. An invalid mode is logged beside source and answered as
// mode 5. Returns false, leaving result empty, when source or the result
// would not fit in a path buffer: a cut name could name another file.
bool ParseFilePath(char (&result)[kPathBufferSize], const char* source,
                   PathMode mode, const char* first = nullptr,
                   const char* second = nullptr);

// Copies text into buffer with every byte that Windows forbids in a file
// name (0x01 to 0x1F and \ / : * ? " < > |), and every lead byte without
// its trail byte, replaced by '_'; trail bytes of double-byte characters
// stay. Returns false when it does not fit.
bool CopyFileNamePart(char (&buffer)[kPathBufferSize], const char* text);

}  // namespace trlog

#endif  // TRLOG_FILES_PATH_DERIVATION_H
