// trc list: reads its options and lists each FILE's records
// (read/record_listing.h). Writes nothing but standard output.
#include <string>

#include "cli/arguments.h"
#include "cli/file_jobs.h"
#include "commands/commands.h"
#include "read/record_listing.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc list FILE...|- [--json] [--facts] [-j N]\n"
    "\n"
    "Lists the records of a recording, one line each, in file order, read as\n"
    "the library's split reads them (descrambled when the header line says\n"
    "so). Nothing is written beside the recording. FILE '-' is standard\n"
    "input.\n"
    "\n"
    "Columns: offset of the record in the file, tag, direction (S sent, R\n"
    "received), data length as the record head says, the record's time on\n"
    "the clock of the header line (UTC+8, hh:mm:ss; the head's mm:ss alone\n"
    "when the header line has no time; ??:mm:ss where the hour is\n"
    "uncertain, see trc info), and the damage met:\n"
    "  empty length field repaired     the length stood in the next field\n"
    "  wrong length: real length N     the data runs to the next marker\n"
    "  wrong length: no data, dropped  the split leaves the record out\n"
    "  unreadable head                 the split stops there; the readers\n"
    "                                  pass over N bytes to the next record\n"
    "                                  whose head and length they can read\n"
    "  length past the end of the file the split stops there; the readers\n"
    "                                  pass over N bytes to the next record\n"
    "  doubled marker                  the split reads the second marker\n"
    "                                  into the tag; the readers pass over\n"
    "                                  the first, 2 bytes\n"
    "  end of file inside the record   the file is cut short\n"
    "A '-' stands for an empty tag and for fields where no head was read.\n"
    "\n"
    "Options:\n"
    "  --json      print JSON Lines instead: one object per line with the\n"
    "              keys offset, tag, direction, length, time (\"mm:ss\" of\n"
    "              the head), clock (\"YYYY-MM-DD hh:mm:ss\", UTC+8),\n"
    "              seconds (from the start, to the millisecond where trc\n"
    "              record stored it), certain (false: clock and seconds\n"
    "              are null, the hour is not known),\n"
    "              damage (a list of length_repaired, wrong_length,\n"
    "              dropped, unreadable_head, length_past_end,\n"
    "              doubled_marker, end_of_file) and, for a wrong length,\n"
    "              real_length, for bytes passed over, skipped; fields not\n"
    "              read are null\n"
    "  --facts     also list the records of session facts (tag ~TF) that\n"
    "              trc record stores: terminal size, resizes, encoding;\n"
    "              line N is then record N of trc split's messages\n"
    "  -j, --jobs N\n"
    "              read N FILEs at once (default: one per processor)\n"
    "  -h, --help  show this help\n"
    "\n"
    "Several FILEs are listed as each one alone, in parallel, in the order\n"
    "of the FILEs: each after a line '==> FILE <==', or, with --json, each\n"
    "object with the key file first. A FILE named again (by the same path)\n"
    "is listed once. The exit status is the worst of the FILEs'.\n"
    "\n"
    "Exit status: 0 sound, 1 the recording holds damage, 2 it cannot be read\n"
    "(missing, cannot be opened, no header line) or wrong usage.\n";

}  // namespace
}  // namespace trc

int RunList(int argc, char** argv) {
  using namespace trc;
  const char* command = "list";
  Arguments arguments;
  int status = 0;
  SeveralFiles several;
  several.run = RunList;
  if (!StartFilesCommand(argc, argv, command, kHelp,
                         {{"--json", false}, {"--facts", false}}, several,
                         &arguments, &status)) {
    return status;
  }
  return ListRecords(command, arguments.operands[0], arguments.Has("--json"),
                     arguments.Has("--facts"));
}
