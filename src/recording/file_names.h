// The names of recording files and of the default recording directory.
#ifndef TRLOG_RECORDING_FILE_NAMES_H
#define TRLOG_RECORDING_FILE_NAMES_H

#include "base/bounded_text.h"

namespace trlog {

// The last component of the default recording directory.
constexpr const char* kDefaultDirectoryName = "TRLogPC";

// Forms "<directory><sep>GR<number:03><part:03>.trc" in a path buffer.
// Returns false, leaving an empty text, when the name does not fit.
bool FormatRecordingFileName(char (&buffer)[kPathBufferSize],
                             const char* directory, int number, int part);

// Forms the default recording directory ("C:\TRLogPC" on Windows,
// "$HOME/TRLogPC" natively). Returns false when it does not fit the path
// buffer, which then holds it cut.
bool FormatDefaultDirectory(char (&buffer)[kPathBufferSize]);

}  // namespace trlog

#endif  // TRLOG_RECORDING_FILE_NAMES_H
