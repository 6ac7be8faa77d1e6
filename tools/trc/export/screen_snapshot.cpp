// trc screen's snapshot: the session replayed up to the moment asked for,
// its size clipped as the screen holds it (said on standard error), and
// its rows printed one line each.
#include "export/screen_snapshot.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "export/export_formats.h"
#include "read/open_recording.h"
#include "read/recording_reader.h"
#include "read/time_text.h"
#include "read/true_time.h"
#include "screen/screen_lines.h"

namespace trc {

int ShowScreen(const Arguments& arguments, const SessionOptions& session,
               ReplayLimit limit) {
  const char* command = "screen";
  int status = 0;
  const std::string& path = arguments.operands[0];
  Recording recording;
  std::string note;
  SessionSetup setup;
  if (!OpenSession(command, arguments, session, &recording, &note, &setup,
                   &status)) {
    return status;
  }
  if (limit.kind == ReplayLimit::kTime) {
    std::int64_t ms = 0;
    std::string error;
    if (!ParseSessionTime(arguments.Value("--at"), ReadRecordingTimes(recording),
                          &ms, &error)) {
      return Fail(command, "--at " + error, 2);
    }
    limit.seconds = static_cast<double>(ms) / 1000;
  }
  ScreenLines screen(setup.columns, setup.rows, setup.encoding, nullptr);
  if (screen.columns() != setup.columns || screen.rows() != setup.rows) {
    std::fprintf(stderr,
                 "trc %s: the screen holds %d to %d columns, 1 to %d rows "
                 "and %ld cells: %dx%d is shown as %dx%d\n",
                 command, kLeastScreenColumns, kMostScreenColumns,
                 kMostScreenRows, kMostScreenCells, setup.columns, setup.rows,
                 screen.columns(), screen.rows());
  }
  long entries = 0;
  const ScanSummary summary =
      ReplaySession(recording, setup, limit, &screen, &entries);
  if (limit.kind == ReplayLimit::kEntry && entries < limit.entry) {
    return Fail(command,
                path + " lists " + std::to_string(entries) +
                    " entries, not " + std::to_string(limit.entry),
                2);
  }

  std::string text;
  for (const std::string& row : screen.Rows(arguments.Has("--ansi"))) {
    text += row + "\n";
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    return Fail(command, "cannot write to standard output", 2);
  }
  SayDroppedMarks(command, screen);
  return ScanStatus(command, path, summary, note);
}

}  // namespace trc
