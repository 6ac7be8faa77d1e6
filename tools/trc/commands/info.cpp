// trc info: reads its options and says what each recording holds, its
// layout, times, records per tag and direction and damage
// (read/recording_description.h).
#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/file_jobs.h"
#include "commands/commands.h"
#include "read/recording_description.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc info FILE... [--json] [-j N]\n"
    "       trc info --brief FILE|DIR... [--json] [-j N]\n"
    "\n"
    "Says of each recording (or output of trc split that holds records):\n"
    "what it is and whether it is scrambled, the start time of its header\n"
    "line (UTC+8), the time from its first record to its last (to the tenth\n"
    "of a second where trc record's exact times give both, else 'about' so\n"
    "many whole seconds; the hours counted from the records' minute:second,\n"
    "and said to be uncertain where a pause of a minute or more may hide one\n"
    "that nothing proves), how many records and data bytes it holds per tag\n"
    "and direction, the terminal's size and encoding and the command, user,\n"
    "host, working directory, end and exit status where trc record stored\n"
    "them ('ended: not recorded' when its facts have no end: cut short, or\n"
    "still recording), and how much damage was met (trc list shows where).\n"
    "Nothing is written beside it.\n"
    "\n"
    "Options:\n"
    "  --json      one JSON object per recording, on one line each\n"
    "  --brief     a header line, then one line per recording, in the order\n"
    "              of their start times, in aligned columns: FILE, START,\n"
    "              DURATION (h:mm:ss, h:mm:ss.t where exact; '?' after it\n"
    "              when uncertain), TAGS, RECORDS, BYTES, DAMAGE (damaged\n"
    "              places), END ('recorded', 'missing' when trc record's\n"
    "              facts have none, '-' without facts), USER, HOST and\n"
    "              COMMAND ('-' when not stored); a DIR stands for the\n"
    "              recordings (GRnnnppp.trc) in it and below it, found as\n"
    "              trc index finds them\n"
    "  -j, --jobs N\n"
    "              read N FILEs at once (default: one per processor); they\n"
    "              are shown in their order, a blank line between, each\n"
    "              once however often it is named\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: the highest of the recordings': 0 sound, 1 damage, 2 one\n"
    "(or a directory of a DIR) cannot be read, or wrong usage.\n";

int RunBrief(int argc, char** argv) {
  const char* command = "info";
  Arguments arguments;
  int status = 0;
  if (!StartCommand(argc, argv, command, kHelp,
                    {{"--brief", false}, {"--json", false},
                     {"--jobs", true, "-j"}},
                    &arguments, &status)) {
    return status;
  }
  std::size_t jobs = std::max(1u, std::thread::hardware_concurrency());
  if (arguments.Has("--jobs")) {
    double number = 0;
    if (!ParseNumber(arguments.Value("--jobs"), false, 1, true, 1e6,
                     &number)) {
      return UsageError(command, "-j takes a number of FILEs at once, 1 or "
                                 "more, not '" +
                                     arguments.Value("--jobs") + "'");
    }
    jobs = static_cast<std::size_t>(number);
  }
  if (arguments.operands.empty()) {
    return UsageError(command, "a recording FILE or DIR is needed");
  }
  UseUtf8Console();
  return DescribeBriefly(command, arguments.operands, arguments.Has("--json"),
                         jobs);
}

}  // namespace
}  // namespace trc

int RunInfo(int argc, char** argv) {
  using namespace trc;
  const char* command = "info";
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
    if (std::string(argv[i]) == "--brief") return RunBrief(argc, argv);
  }
  Arguments arguments;
  int status = 0;
  SeveralFiles several;
  several.run = RunInfo;
  several.heading = Heading::kBlankLine;
  if (!StartFilesCommand(argc, argv, command, kHelp, {{"--json", false}},
                         several, &arguments, &status)) {
    return status;
  }
  UseUtf8Console();
  return DescribeRecording(command, arguments.operands[0],
                           arguments.Has("--json"));
}
