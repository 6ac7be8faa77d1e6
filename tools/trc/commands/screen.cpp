// trc screen: the terminal screen at a moment of the session, replayed
// through the terminal emulator, as plain text or with its colours.
#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "commands/commands.h"
#include "export/export_formats.h"
#include "read/open_recording.h"
#include "read/time_text.h"
#include "read/true_time.h"
#include "screen/screen_lines.h"
#include "screen/screen_replay.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc screen FILE [--at TIME | --record N] [--tag T] [--ansi]\n"
    "                  [--encoding gbk|utf-8] [--width W] [--height H]\n"
    "\n"
    "Shows the screen of the terminal as it was at a moment of the session:\n"
    "the received (R) data of one tag is replayed through a terminal\n"
    "emulator (libvterm) and its rows are printed, one line each, without\n"
    "the blanks at their ends. Without --at or --record: the screen at the\n"
    "end. The size and the encoding come from the session facts trc record\n"
    "stores; for recordings of other hosts the encoding is detected (valid\n"
    "UTF-8, else GBK) and the size is taken from a resize request in the\n"
    "data (ESC [ 8 ; rows ; cols t), else 80x24.\n"
    "\n"
    "Options:\n"
    "  --at TIME      the screen after the records up to TIME from the\n"
    "                 start (as the times of trc export count): seconds\n"
    "                 (12.5), m:ss, h:mm:ss, or the clock time as trc list\n"
    "                 shows it (hh:mm:ss) or date and time as trc info\n"
    "                 shows it (YYYY-MM-DD hh:mm:ss), UTC+8; a time past the\n"
    "                 end is an error that says when the session ends\n"
    "  --record N     the screen after the Nth entry that trc list lists\n"
    "  --tag T        the session of tag T (default: the tag of the first\n"
    "                 record)\n"
    "  --ansi         keep the colours and attributes, as SGR escapes\n"
    "  --encoding E   the encoding of the data: gbk or utf-8\n"
    "  --width W      terminal columns at the start\n"
    "  --height H     terminal rows at the start\n"
    "  -h, --help     show this help\n"
    "\n"
    "Exit status: 0 done, 1 done but the recording holds damage (see\n"
    "trc list) or --tag names no records, 2 it cannot be read, N is past\n"
    "its entries, TIME past its end, or wrong usage.\n";

// Bound of --record: far past any recording.
constexpr double kMostEntries = 1e12;

}  // namespace
}  // namespace trc

int RunScreen(int argc, char** argv) {
  using namespace trc;
  const char* command = "screen";
  Arguments arguments;
  int status = 0;
  if (!StartFileCommand(argc, argv, command, kHelp,
                        {{"--at", true},
                         {"--record", true},
                         {"--tag", true},
                         {"--ansi", false},
                         {"--encoding", true},
                         {"--width", true},
                         {"--height", true}},
                        &arguments, &status)) {
    return status;
  }
  ReplayLimit limit;
  if (arguments.Has("--at") && arguments.Has("--record")) {
    return UsageError(command, "--at or --record, not both");
  }
  if (arguments.Has("--at")) {
    limit.kind = ReplayLimit::kTime;
    if (!IsTimeText(arguments.Value("--at"))) {
      return UsageError(command,
                        "--at takes seconds, m:ss, h:mm:ss, the clock time "
                        "hh:mm:ss or YYYY-MM-DD hh:mm:ss");
    }
  }
  if (arguments.Has("--record")) {
    limit.kind = ReplayLimit::kEntry;
    double entry = 0;
    if (!ParseNumber(arguments.Value("--record"), false, 1, true, kMostEntries,
                     &entry)) {
      return UsageError(command, "--record takes a number from 1 on");
    }
    limit.entry = static_cast<long>(entry);
  }
  SessionOptions session;
  if (!ParseSessionOptions(command, arguments, true, &session, &status)) {
    return status;
  }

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
  return ScanStatus(command, path, summary, note);
}
