// trc export --format text: the transcript of what the terminal showed,
// every line the screen model gives, in the order they left the screen,
// the final screen last, as UTF-8 text without escape sequences;
// --times puts when each line stood and its entry before it.
#include <cstdio>
#include <string>

#include "export/export_formats.h"
#include "read/open_recording.h"
#include "screen/screen_replay.h"

namespace trc {
namespace {

#ifdef TRC_HAVE_SCREEN
// Writes each line as it is given, so that nothing of the transcript is
// held.
class TranscriptLines : public ScreenLineSink {
 public:
  TranscriptLines(ExportOutput* output, bool times)
      : output_(output), times_(times) {}
  void TakeLine(const ScreenLine& line) override {
    if (times_) {
      char head[96];
      std::snprintf(head, sizeof head, "%.0f\t%.0f\t%ld\t",
                    line.appeared.seconds, line.went.seconds, line.record);
      output_->Write(head);
    }
    output_->Write(line.text);
    output_->Write("\n", 1);
  }

 private:
  ExportOutput* output_;
  bool times_;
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
  TranscriptLines lines(&output, arguments.Has("--times"));
  const ScanSummary summary = ReplayScreenLines(recording, setup, &lines);
  if (!output.Finish(&status)) return status;
  return ScanStatus(command, arguments.operands[0], summary, note);
#endif
}

}  // namespace trc
