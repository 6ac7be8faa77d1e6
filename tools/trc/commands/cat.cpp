// trc cat: reads its options and writes the data of the chosen records to
// standard output (record_data/data_writer.h), and with --follow the
// records of a recording still being recorded as they come
// (record_data/recording_follower.h).
#include <string>

#include "cli/arguments.h"
#include "cli/escaped_text.h"
#include "cli/console.h"
#include "commands/commands.h"
#include "os/file_system.h"
#include "read/open_recording.h"
#include "record_data/data_writer.h"
#include "record_data/recording_follower.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc cat FILE|- [--tag T]... [--dir S|R] [--typed|--raw] [-f]\n"
    "       trc cat --latest DIR [--tag T]... [--dir S|R]\n"
    "\n"
    "Writes the data bytes of the records to standard output, raw and\n"
    "descrambled, in file order: 'trc cat GR000000.trc --dir R | less -R'\n"
    "shows what the terminal showed. A record whose length was wrong is\n"
    "written with its real data. FILE '-' is standard input.\n"
    "\n"
    "Options:\n"
    "  --tag T     only records with tag T (an empty T: records without tag;\n"
    "              ~TF: the session facts trc record stores, left out else);\n"
    "              given more than once, records with any of the tags\n"
    "  --dir S|R   only sent (S) or received (R) data; sent data, which\n"
    "              is what was typed, shows on a terminal (or with\n"
    "              --typed) as the lines typed: carriage return ends a\n"
    "              line, backspace, Ctrl-W and Ctrl-U edit it, other keys\n"
    "              are named (<Up>, <Tab>, <Ctrl-C>) and the terminal's\n"
    "              own replies (cursor reports and the like) left out\n"
    "  --typed     sent data as the lines typed, also when not on a terminal\n"
    "  --raw       sent data as its bytes, also on a terminal\n"
    "  -f, --follow  keep reading a recording that is still being recorded,\n"
    "              as tail -F does, and write each record once it is\n"
    "              complete: wait for a FILE that is not there yet, start\n"
    "              over when it is cut short and written anew or replaced;\n"
    "              stops on Ctrl+C or SIGTERM\n"
    "  --latest DIR  follow the newest recording (GRnnnppp.trc) of DIR, and\n"
    "              the next one once it is newer: the part followed is read\n"
    "              to its end first, and the parts of its ring in between\n"
    "              are read in turn\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 done, 1 done but the recording holds damage (see\n"
    "trc list) or a --tag names no records, 2 it cannot be read or wrong\n"
    "usage.\n";

}  // namespace
}  // namespace trc

int RunCat(int argc, char** argv) {
  using namespace trc;
  const char* command = "cat";
  Arguments arguments;
  int status = 0;
  // --follow-for SECONDS follows for a bounded time (for tests).
  if (!StartCommand(argc, argv, command, kHelp,
                    {{"--tag", true},
                     {"--dir", true},
                     {"--follow", false, "-f"},
                     {"--latest", true},
                     {"--follow-for", true},
                     {"--typed", false},
                     {"--raw", false}},
                    &arguments, &status)) {
    return status;
  }
  const bool latest = arguments.Has("--latest");
  if (arguments.operands.size() != (latest ? 0u : 1u)) {
    return UsageError(command, latest ? "--latest DIR takes no FILE"
                               : arguments.operands.empty()
                                   ? "a recording FILE is needed"
                                   : "only one FILE, please");
  }
  RecordFilter filter;
  if (!ParseRecordFilter(command, arguments, &filter, &status)) {
    return status;
  }
  double follow_for = -1;
  if (arguments.Has("--follow-for") &&
      !ParseNumber(arguments.Value("--follow-for"), true, 0, true, 1e6,
                   &follow_for)) {
    return UsageError(command, "--follow-for takes a number of seconds");
  }
  const bool follow = arguments.Has("--follow") || follow_for >= 0 || latest;
  if (latest) {
    const std::string directory = arguments.Value("--latest");
    if (KindOf(directory) != PathKind::kDirectory) {
      return Fail(command,
                  "cannot follow '" + EscapedPath(directory) + "': " +
                      (KindOf(directory) == PathKind::kRegular
                           ? std::string("Not a directory")
                           : ReasonCannotRead(directory + "/.")),
                  2);
    }
    return FollowRecording(command, std::string(), directory, filter,
                           follow_for);
  }

  const std::string& path = arguments.operands[0];
  if (follow && path == "-") {
    return UsageError(command, "--follow needs a recording FILE");
  }
  if (follow) {
    return FollowRecording(command, path, std::string(), filter, follow_for);
  }
  return WriteRecordData(command, path, arguments, filter);
}
