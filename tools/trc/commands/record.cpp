// trc record: reads its options and records a session of the command
// (recorder/terminal_recorder.h).
#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "commands/commands.h"
#include "read/session_facts.h"
#include "recorder/terminal_recorder.h"

namespace {

using Options = trc::RecordOptions;

constexpr const char* kCommand = "record";

const char kHelp[] =
    "Usage: trc record [--dir DIR] [--tag T] [--scramble] [--input]\n"
    "                  [--no-command] [--rotate] [-q] -- COMMAND [ARGS]\n"
    "\n"
    "Runs COMMAND in a pseudo-terminal, passes what you type to it and\n"
    "records everything it prints as records of direction R in the next\n"
    "recording file GRnnnppp.trc of the recording directory, through the\n"
    "library's own recording functions. One record is written per chunk\n"
    "read (at most 4096 bytes). At the start trc says on standard error\n"
    "which file it records into, and at the end, in one line, what it\n"
    "recorded.\n"
    "\n"
    "Options:\n"
    "  --dir DIR    recording directory (default: "
    "$HOME/" TRC_DEFAULT_DIRECTORY_NAME "); its missing\n"
    "               levels are made, each 0700 as recordings may hold\n"
    "               secrets, and those there are left as they are (of the\n"
    "               default, only " TRC_DEFAULT_DIRECTORY_NAME " itself is made)\n"
    "  --tag T      tag of every record (default: 1); at most 3 bytes, with\n"
    "               neither 'S' nor 'R', so that the recording splits\n"
    "  --scramble   scramble the records (ENCRYPT=1 in the header line);\n"
    "               scrambling hides the text from a casual look, it is not\n"
    "               encryption\n"
    "  --input      also record what you type, as records of direction S.\n"
    "               Off by default: keystrokes include passwords and other\n"
    "               secrets typed at prompts that do not echo them, which\n"
    "               would then lie in the recording file. Record input only\n"
    "               when you need it and know what will be typed.\n"
    "  --no-command  leave the command line out of the session facts (it\n"
    "               may hold a password given as an argument)\n"
    "  --rotate     let the new recording file delete the part after it in\n"
    "               its ring, as the library's ring of four parts does;\n"
    "               without it trc refuses to start when that part exists\n"
    "               (once all 1,000 recording numbers of DIR are taken, new\n"
    "               sessions reuse the ring of number 000), and names it\n"
    "  -q, --quiet  say nothing at the start and the end (problems are\n"
    "               still said)\n"
    "  -h, --help   show this help\n"
    "\n"
    "When standard input is a terminal it is put in raw mode for the session\n"
    "(every key goes to COMMAND, Ctrl-C and Ctrl-Z included) and restored\n"
    "however trc ends; its window size is passed on, also when it changes.\n"
    "The size at the start and after every change, and the encoding of\n"
    "the locale, are recorded too, as records of their own tag ~TF, which\n"
    "list and cat leave out unless asked and screen and export follow;\n"
    "so are the command line, user, host, working directory, the start and\n"
    "end time to the millisecond and the exit status (trc info shows them),\n"
    "and exact times of the output: before the first record and after\n"
    "every pause of a second or more while they take at most 2% of the\n"
    "recording's size, and before the first record of any other second\n"
    "while they take at most 1% (a size under 64 KiB counts as 64 KiB).\n"
    "When standard input is not a terminal it is passed through, and its end\n"
    "is sent to COMMAND as an end of file (Ctrl-D), again and again until\n"
    "COMMAND ends, as an input that has ended does. A SIGINT, SIGTERM,\n"
    "SIGHUP or SIGQUIT sent to trc hangs up COMMAND (SIGKILL after 2\n"
    "seconds), closes the recording and ends trc by the same signal.\n"
    "\n"
    "Exit status: COMMAND's, or 128 + the signal number when a signal ended\n"
    "it; 126 when COMMAND cannot be run, 127 when it is not found; 2 for\n"
    "wrong usage; 125 when no recording file or pseudo-terminal could be\n"
    "opened, when the next recording file would delete an earlier one and\n"
    "--rotate is not given, or when the recording stopped growing (a full\n"
    "disk or the file size limit): what was recorded after that is lost,\n"
    "and trc says so.\n"
    "\n"
    "Example: trc record --dir ~/recordings -- bash -l\n";

// ---- Options and help -------------------------------------------------------

// Options end at "--" or at the first operand, which is the command; every
// argument after it is the command's own.
bool ParseOptions(int argc, char** argv, Options* options,
                  std::string* error) {
  trc::Arguments& given = options->given;
  if (!trc::ParseArguments(argc, argv,
                           {{"--dir", true},
                            {"--tag", true},
                            {"--scramble", false},
                            {"--input", false},
                            {"--no-command", false},
                            {"--rotate", false},
                            {"--quiet", false, "-q"}},
                           &given, error, trc::OptionsEnd::kAtFirstOperand)) {
    return false;
  }
  options->help = given.help;
  if (given.Has("--dir")) {
    options->directory = given.options["--dir"].back().c_str();
  }
  options->tag = given.Value("--tag", "1");
  options->scramble = given.Has("--scramble");
  options->input = given.Has("--input");
  options->with_command = !given.Has("--no-command");
  options->rotate = given.Has("--rotate");
  options->quiet = given.Has("--quiet");
  if (options->help) return true;
  for (std::string& word : given.operands) {
    options->command.push_back(&word[0]);
  }
  if (options->command.empty()) {
    *error = "no command to run after the options";
    return false;
  }
  options->command.push_back(nullptr);
  if (options->tag.size() > 3 ||
      options->tag.find_first_of("SR") != std::string::npos) {
    *error = "tag '" + options->tag +
             "' would not split: at most 3 bytes, with neither 'S' nor 'R'";
    return false;
  }
  if (options->tag == trc::kFactsTag) {
    *error = "tag '" + options->tag + "' holds the session facts";
    return false;
  }
  if (options->directory && !*options->directory) {
    *error = "option '--dir' needs a directory";
    return false;
  }
  return true;
}

}  // namespace

int RunRecord(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    return trc::UsageError(kCommand, error);
  }
  if (options.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }

  return trc::RecordSession(options);
}
