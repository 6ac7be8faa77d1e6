// trc play: reads its options and replays what the terminal received, with
// the recorded pauses (playing/recording_player.h).
#include <string>

#include "cli/arguments.h"
#include "commands/commands.h"
#include "playing/recording_player.h"
#include "read/open_recording.h"
#include "read/time_text.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc play FILE [--tag T] [-s X] [-i S] [--from TIME]\n"
    "\n"
    "Replays the received (R) data of a recording to standard output with\n"
    "the pauses between the records, as scriptreplay does. Record heads keep\n"
    "the minute and second only, so pauses have a resolution of one second,\n"
    "except where trc record stored exact times (to the millisecond). The\n"
    "data is written raw, as the terminal received it.\n"
    "\n"
    "Options:\n"
    "  --tag T            only records with tag T; given more than once,\n"
    "                     records with any of the tags\n"
    "  -s, --speed X      play X times as fast (0.001 to 1000, default 1;\n"
    "                     2 halves every pause)\n"
    "  -i, --idle-limit S  a recorded pause longer than S seconds counts as\n"
    "                     S (default 2; --max-wait is the same); the speed\n"
    "                     then divides it\n"
    "  --from TIME        start at TIME: the screen is cleared, then the\n"
    "                     data before TIME is written at once; TIME as trc\n"
    "                     screen --at takes it (seconds, m:ss, h:mm:ss,\n"
    "                     hh:mm:ss on the clock or YYYY-MM-DD hh:mm:ss);\n"
    "                     past the end is an error\n"
    "  -h, --help         show this help\n"
    "\n"
    "Keys, when standard input is a terminal:\n"
    "  space  pause and resume\n"
    "  .      while paused, play the next record\n"
    "  +  -   twice or half as fast\n"
    "  q      quit (Ctrl+C too)\n"
    "\n"
    "Exit status: 0 done (or quit), 1 done but the recording holds damage\n"
    "(see trc list) or a --tag names no records, 2 it cannot be read or\n"
    "wrong usage.\n";

}  // namespace
}  // namespace trc

int RunPlay(int argc, char** argv) {
  using namespace trc;
  const char* command = "play";
  Arguments arguments;
  int status = 0;
  if (!StartFileCommand(argc, argv, command, kHelp,
                        {{"--tag", true},
                         {"--speed", true, "-s"},
                         {"--idle-limit", true, "-i"},
                         {"--max-wait", true},
                         {"--from", true}},
                        &arguments, &status)) {
    return status;
  }
  PlayRequest request;
  if (arguments.Has("--speed") &&
      !ParseNumber(arguments.Value("--speed"), true, kLeastSpeed, true,
                   kMostSpeed, &request.speed)) {
    return UsageError(command, "--speed takes a number from 0.001 to 1000");
  }
  for (const char* name : {"--max-wait", "--idle-limit"}) {
    if (arguments.Has(name) &&
        !ParseNumber(arguments.Value(name), true, 0, true, kMostIdleLimit,
                     &request.idle_limit)) {
      return UsageError(command, std::string(name) +
                                     " takes a number of seconds from 0 to "
                                     "1000000");
    }
  }
  if (arguments.Has("--from") && !IsTimeText(arguments.Value("--from"))) {
    return UsageError(command,
                      "--from takes seconds, m:ss, h:mm:ss, the clock time "
                      "hh:mm:ss or YYYY-MM-DD hh:mm:ss");
  }
  RecordFilter& filter = request.filter;
  ParseRecordFilter(command, arguments, &filter, &status);  // no --dir here
  filter.direction = "R";  // only what the terminal received is played

  const std::string& path = arguments.operands[0];
  if (path == "-") {
    return UsageError(command,
                      "play reads its keys from standard input; name a FILE");
  }
  return PlayRecording(command, path, arguments, request);
}
