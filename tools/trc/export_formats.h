// The export formats beside asciicast: a text transcript of what the
// terminal showed, and one self-contained HTML page with a player; and
// what they share with trc screen.
#ifndef TRC_EXPORT_FORMATS_H
#define TRC_EXPORT_FORMATS_H

#include <string>

#include "arguments.h"
#include "recording_reader.h"
#include "session_facts.h"

namespace trc {

// trc export --format text and --format html, after export has read its
// options; each returns the exit status.
int ExportText(const Arguments& arguments, const SessionOptions& session);
int ExportHtml(const Arguments& arguments, const SessionOptions& session);

// Opens the recording FILE of a command that replays its session and
// reads its setup; prints the header note as OpenRecording does. False
// with the exit status in *status when it cannot be read.
bool OpenSession(const char* command, const Arguments& arguments,
                 const SessionOptions& session, Recording* recording,
                 std::string* note, SessionSetup* setup, int* status);

// Writes content to --output OUT, or to standard output without it. False
// with the exit status, 2, in *status when it cannot be written.
bool WriteExport(const Arguments& arguments, const std::string& content,
                 int* status);

}  // namespace trc

#endif  // TRC_EXPORT_FORMATS_H
