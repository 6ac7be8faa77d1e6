// The export formats: an asciicast v2 file, a text transcript of what the
// terminal showed, and one self-contained HTML page with a player; and
// what they share with trc screen.
#ifndef TRC_EXPORT_FORMATS_H
#define TRC_EXPORT_FORMATS_H

#include <memory>
#include <string>

#include "cli/arguments.h"
#include "export/output_target.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"

namespace trc {

// trc export --format asciicast, text and html, after export has read its
// options; each returns the exit status.
int ExportAsciicast(const Arguments& arguments, const SessionOptions& session);
int ExportText(const Arguments& arguments, const SessionOptions& session);
int ExportHtml(const Arguments& arguments, const SessionOptions& session);

// Opens the recording FILE of a command that replays its session and
// reads its setup; prints the header note as OpenRecording does. False
// with the exit status in *status when it cannot be read.
// With times, the recording's true times come from the same scan.
bool OpenSession(const char* command, const Arguments& arguments,
                 const SessionOptions& session, Recording* recording,
                 std::string* note, SessionSetup* setup, int* status,
                 RecordingTimes* times = nullptr);

// What an export writes, to --output OUT or to standard output without it,
// in blocks as it goes: OUT is put in place by Finish only once it is
// whole. Ctrl+C is caught while OUT is written, and ends the export.
class ExportOutput {
 public:
  explicit ExportOutput(const Arguments& arguments);

  // Checks and opens the output. False with the exit status, 2, in
  // *status when it is refused or cannot be made.
  bool Open(int* status);

  BlockWriter& writer() { return *writer_; }
  bool Write(const char* bytes, std::size_t count) {
    return writer_->Write(bytes, count);
  }
  bool Write(const std::string& text) { return writer_->Write(text); }

  // Writes the rest and puts OUT in place. False with the exit status in
  // *status when a write failed or the writing ended before the end
  // (!whole) (2), or Ctrl+C came (130).
  bool Finish(int* status, bool whole = true);

 private:
  const Arguments& arguments_;
  OutputTarget target_;
  std::unique_ptr<BlockWriter> writer_;
};

}  // namespace trc

#endif  // TRC_EXPORT_FORMATS_H
