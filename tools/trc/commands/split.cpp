// trc split: reads its options and splits each FILE as the library does
// (splitting/split_recording.h).
#include <string>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/file_jobs.h"
#include "commands/commands.h"
#include "splitting/split_recording.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc split FILE... [--mode tag|stream|plain] [--append | --replace]\n"
    "                 [--output-dir DIR] [-j N]\n"
    "\n"
    "Splits a recording exactly as the library's TrSplitFile does, into a\n"
    "directory named after the recording beside it, and says where the\n"
    "outputs went, how many records were written and which problems were\n"
    "logged to LogonError.txt beside the recording, each with its meaning in\n"
    "English. The recording is only read, so one on a read-only medium\n"
    "splits too. A file that is no recording (missing, not a regular file,\n"
    "no complete header line) is refused before anything is written.\n"
    "\n"
    "Options:\n"
    "  --mode tag     one file of records per tag, NAME_TAG.trc (split mode\n"
    "                 0, the default)\n"
    "  --mode stream  the raw data of each tag and direction,\n"
    "                 NAME_TAG_DIRECTION.trc (split mode 1)\n"
    "  --mode plain   one descrambled copy, NAME.trc, of a scrambled\n"
    "                 recording (split mode 2)\n"
    "  --append       add to outputs of an earlier split, as the library\n"
    "                 does\n"
    "  --replace      delete the outputs an earlier split left for this\n"
    "                 recording and mode, then split\n"
    "  --output-dir DIR\n"
    "                 put the outputs in DIR/NAME/ and the log in\n"
    "                 DIR/LogonError.txt, as if the recording lay in DIR\n"
    "                 (made when missing): for a recording on a read-only\n"
    "                 medium\n"
    "  -j, --jobs N   split N FILEs at once (default: one per processor)\n"
    "  -h, --help     show this help\n"
    "\n"
    "Several FILEs are split as each one alone, in parallel; what is said\n"
    "of each comes after a line '==> FILE <==', in the order of the FILEs.\n"
    "A FILE named again by the same path is split once. The log entries of\n"
    "recordings in one directory stand in the order of the FILEs. FILEs\n"
    "whose outputs would share a directory (names that differ only in the\n"
    "extension, two paths of one file) are refused. The exit status is the\n"
    "worst of the FILEs'.\n"
    "\n"
    "Without --append or --replace, a split whose outputs exist already is\n"
    "refused: splitting again would add every record a second time. On a\n"
    "terminal a progress bar is shown on standard error for a large\n"
    "recording split alone.\n"
    "\n"
    "\"record N\" in a message counts every record of the file from 1, as\n"
    "the library does, session facts (tag ~TF) included: it is line N of\n"
    "'trc list --facts'.\n"
    "\n"
    "The recording is split as far as it reached when the command began:\n"
    "what a recorder adds meanwhile waits for the next split. Natively an\n"
    "output directory that is a symbolic link is refused, not followed.\n"
    "\n"
    "Exit status: 0 split, and only the end of the recording was logged; 1\n"
    "split, with damage or another problem logged; 2 not split or not\n"
    "wholly written (no such file, no recording, outputs exist, an output\n"
    "cannot be made or written, the log cannot be written) or wrong usage;\n"
    "130, 143 or 129 stopped by SIGINT (Ctrl+C), SIGTERM or SIGHUP after a\n"
    "whole record, the outputs it had not finished named.\n";

bool ParseMode(const std::string& text, int* mode) {
  static const char* const kNames[] = {"tag", "stream", "plain"};
  for (int i = 0; i < 3; ++i) {
    if (text == kNames[i] || text == std::to_string(i)) {
      *mode = i;
      return true;
    }
  }
  return false;
}

// The outputs' directory of one FILE, for the refusal of FILEs whose
// outputs would meet.
std::string OutputDirectoryOf(const std::string& given,
                              const Arguments& arguments) {
  return SplitOutputDirectory(
      given, arguments.Has("--output-dir") ? arguments.Value("--output-dir")
                                           : std::string());
}

}  // namespace
}  // namespace trc

int RunSplit(int argc, char** argv) {
  using namespace trc;
  const char* command = "split";
  Arguments arguments;
  int status = 0;
  SeveralFiles several;
  several.run = RunSplit;
  several.outputs_of = OutputDirectoryOf;
  if (!StartFilesCommand(argc, argv, command, kHelp,
                         {{"--mode", true}, {"--append", false},
                          {"--replace", false}, {"--output-dir", true}},
                         several, &arguments, &status)) {
    return status;
  }
  SplitRequest request;
  if (arguments.Has("--mode") &&
      !ParseMode(arguments.Value("--mode"), &request.mode)) {
    return UsageError(command, "--mode takes tag, stream or plain, not '" +
                                   arguments.Value("--mode") + "'");
  }
  request.append = arguments.Has("--append");
  request.replace = arguments.Has("--replace");
  if (request.append && request.replace) {
    return UsageError(command, "--append and --replace exclude each other");
  }
  if (arguments.Has("--output-dir")) {
    request.output_root = arguments.Value("--output-dir");
    if (request.output_root.empty()) {
      return UsageError(command, "--output-dir takes a directory");
    }
  }
  UseUtf8Console();

  const std::string& given = arguments.operands[0];
  if (given == "-") {
    return UsageError(command, "split writes beside its recording: name a FILE");
  }
  return SplitRecording(command, given, request);
}
