// trc export --format text: the transcript of what the terminal showed,
// every line the screen model gives, in the order they left the screen,
// the final screen last, as UTF-8 text without escape sequences;
// --times puts when each line stood and its entry before it; --input adds
// the lines typed, marked "[typed] ", as each ended.
#include <cstdio>
#include <string>

#include "export/export_formats.h"
#include "read/open_recording.h"
#include "screen/screen_replay.h"
#include "screen/typed_input.h"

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

  // A line typed, marked, at the moment it ended.
  void TakeTyped(const std::string& text, const ScreenMoment& at) {
    if (times_) {
      char head[96];
      std::snprintf(head, sizeof head, "%.0f\t%.0f\t%ld\t", at.seconds,
                    at.seconds, at.record);
      output_->Write(head);
    }
    output_->Write(kTypedMark);
    output_->Write(text);
    output_->Write("\n", 1);
  }

  static constexpr const char* kTypedMark = "[typed] ";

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
#ifdef _WIN32
  return Fail(command,
              "--format text needs the native build of trc (Linux), which "
              "replays sessions through libvterm",
              2);
#else
  return Fail(command,
              "--format text needs libvterm, through which trc replays "
              "sessions, and this trc was built without it",
              2);
#endif
#else
  int status = 0;
  Recording recording;
  std::string note;
  SessionSetup setup;
  RecordingTimes times;
  if (!OpenSession(command, arguments, session, &recording, &note, &setup,
                   &status, &times)) {
    return status;
  }
  ExportOutput output(arguments);
  if (!output.Open(&status)) return status;
  TranscriptLines lines(&output, arguments.Has("--times"));
  ScreenLines screen(setup.columns, setup.rows, setup.encoding, &lines);
  // Typed input, which may hold passwords, only when asked for.
  TypedInput typed(setup.encoding);
  ScreenMoment last;
  ScreenReplay::Sent sent;
  if (arguments.Has("--input")) {
    sent = [&](const char* bytes, std::size_t count, const ScreenMoment& at) {
      last = at;
      typed.Feed(bytes, count, [&](const std::string& line) {
        lines.TakeTyped(line, at);
      });
    };
  }
  const TrueClock clock(times);
  const ScanSummary summary = ReplaySession(recording, setup, ReplayLimit(),
                                            &screen, nullptr, sent, &clock);
  typed.Finish([&](const std::string& line) { lines.TakeTyped(line, last); });
  if (!output.Finish(&status)) return status;
  SayDroppedMarks(command, screen);
  return ScanStatus(command, arguments.operands[0], summary, note);
#endif
}

}  // namespace trc
