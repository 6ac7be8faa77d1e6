// The export formats beside asciicast: a text transcript of what the
// terminal showed, and one self-contained HTML page with a player.
#ifndef TRC_EXPORT_FORMATS_H
#define TRC_EXPORT_FORMATS_H

#include <string>

#include "arguments.h"
#include "session_facts.h"

namespace trc {

// trc export --format text and --format html, after export has read its
// options; each returns the exit status.
int ExportText(const Arguments& arguments, const SessionOptions& session);
int ExportHtml(const Arguments& arguments, const SessionOptions& session);

// Writes content to --output OUT, or to standard output without it. False
// with the exit status, 2, in *status when it cannot be written.
bool WriteExport(const Arguments& arguments, const std::string& content,
                 int* status);

}  // namespace trc

#endif  // TRC_EXPORT_FORMATS_H
