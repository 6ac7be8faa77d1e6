// trc export --format text: the transcript of what the terminal showed,
// replayed through the terminal emulator: every line that scrolled off the
// top, then the final screen without its blank rows at the bottom, as
// UTF-8 text without escape sequences.
#include <string>
#include <vector>

#include "export/export_formats.h"
#include "read/open_recording.h"
#include "screen/screen_replay.h"
#include "screen/terminal_screen.h"

namespace trc {
namespace {

#ifdef TRC_HAVE_SCREEN
// Writes each line as it scrolls off, so that nothing of the transcript
// is held.
class TranscriptLines : public ScrolledLines {
 public:
  explicit TranscriptLines(ExportOutput* output) : output_(output) {}
  void TakeLine(const std::string& line) override {
    output_->Write(line);
    output_->Write("\n", 1);
  }

 private:
  ExportOutput* output_;
};
#endif

}  // namespace

int ExportText(const Arguments& arguments, const SessionOptions& session) {
  const char* command = "export";
#ifndef TRC_HAVE_SCREEN
  (void)arguments;
  (void)session;
  return Fail(command,
              "--format text needs the native build of trc (Linux), which "
              "replays sessions through libvterm",
              2);
#else
  int status = 0;
  Recording recording;
  std::string note;
  SessionSetup setup;
  if (!OpenSession(command, arguments, session, &recording, &note, &setup,
                   &status)) {
    return status;
  }
  ExportOutput output(arguments);
  if (!output.Open(&status)) return status;
  TranscriptLines lines(&output);
  TerminalScreen screen(setup.columns, setup.rows, &lines);
  const ScanSummary summary =
      ReplaySession(recording, setup, ReplayLimit(), &screen, nullptr);

  std::vector<std::string> rows = screen.Rows(false);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (const std::string& line : rows) {
    output.Write(line);
    output.Write("\n", 1);
  }
  if (!output.Finish(&status)) return status;
  return ScanStatus(command, arguments.operands[0], summary, note);
#endif
}

}  // namespace trc
