// trc screen: reads its options and shows the terminal screen at a moment
// of the session (export/screen_snapshot.h).
#include <string>

#include "cli/arguments.h"
#include "commands/commands.h"
#include "export/screen_snapshot.h"
#include "read/session_facts.h"
#include "read/time_text.h"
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
    "  --width W      terminal columns at the start, 1 to 10000\n"
    "  --height H     terminal rows at the start, 1 to 10000\n"
    "\n"
    "The screen holds 2 to 1000 columns, 1 to 1000 rows and 160000 cells:\n"
    "a larger or smaller size, given or recorded, is clipped to it, and\n"
    "trc says so on standard error.\n"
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

  return ShowScreen(arguments, session, limit);
}
