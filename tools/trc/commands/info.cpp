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
    "line (UTC+8), the time from its first record to its last (the hours\n"
    "counted from the records' minute:second, and said to be uncertain\n"
    "where a pause of a minute or more may hide one that nothing proves),\n"
    "how many records and data bytes it holds per tag and direction, the\n"
    "terminal's size and encoding and the command, user, host, working\n"
    "directory, end and exit status where trc record stored them, and how\n"
    "much damage was met (trc list shows where). Nothing is written beside\n"
    "it.\n"
    "\n"
    "Options:\n"
    "  --json      one JSON object per recording, on one line each\n"
    "  --brief     one line per recording, in the order of their start\n"
    "              times: file, start, duration (h:mm:ss; '?' after it when\n"
    "              uncertain), tags, records, bytes, damaged places and the\n"
    "              command; a DIR stands for its recordings (GRnnnppp.trc)\n"
    "  -j, --jobs N\n"
    "              read N FILEs at once (default: one per processor); they\n"
    "              are shown in their order, a blank line between, each\n"
    "              once however often it is named\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: the highest of the recordings': 0 sound, 1 damage, 2 one\n"
    "cannot be read, or wrong usage.\n";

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
