// trc: looks at recordings without the host program. Dispatches to the
// subcommands of commands.h.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "cli/console.h"

namespace {

const char kHelp[] =
    "Usage: trc COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Looks at recordings (GRnnnppp.trc) of terminal sessions without the\n"
    "program that made them.\n"
    "\n"
    "Commands:\n"
    "  record   run a command in a pseudo-terminal and record it (Linux)\n"
    "  list     one line per record: offset, tag, direction, length, time,\n"
    "           and the damage met\n"
    "  cat      the data of chosen records, descrambled, to standard output;\n"
    "           --follow reads a recording still being recorded\n"
    "  play     replay the received data with the recorded pauses\n"
    "  info     a summary of each recording: times, records and bytes per\n"
    "           tag and direction, damage, scrambling\n"
    "  export   convert to an asciicast v2 file, a text transcript or an\n"
    "           HTML page with a player\n"
    "  screen   the terminal's screen at a moment, as text\n"
    "  split    split as the library does: per tag, per tag and direction,\n"
    "           or one descrambled copy\n"
    "  index    read recordings into an index of what their screens showed\n"
    "  search   find text in the index: the recording, tag and moment\n"
    "\n"
    "split, list, info and export take several FILEs and work on them in\n"
    "parallel (-j N: N at once), saying what each one alone would, in the\n"
    "order of the FILEs.\n"
    "\n"
    "Run 'trc COMMAND --help' or 'trc help COMMAND' for the options of a\n"
    "command.\n";

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};

#ifndef TRC_HAVE_RECORD
int RunRecordMissing(int, char**) {
#ifdef _WIN32
  std::fputs("trc record: not available on Windows\n", stderr);
#else
  std::fputs("trc record: not available in this build\n", stderr);
#endif
  return 2;
}
#endif

#ifndef TRC_HAVE_SCREEN
int RunScreenMissing(int, char**) {
  std::fputs("trc screen: needs the native build of trc (Linux), which "
             "replays sessions through libvterm\n", stderr);
  return 2;
}
#endif

#ifndef TRC_HAVE_INDEX
int RunIndexMissing(int argc, char** argv) {
  std::fprintf(stderr,
               "trc %s: needs the native build of trc (Linux), which "
               "replays screens through libvterm and keeps its index in "
               "SQLite\n",
               argc > 0 ? argv[0] : "index");
  return 2;
}
#endif

// The exit status once standard output has been written out: 2 when any
// of it did not arrive (a full disk, a closed pipe), whatever the command
// found, said on standard error unless the command ended with 2 and its
// own message. errno keeps the reason of the write that failed last.
int FinishOutput(const char* command, int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  if (status == 2) return status;
  const int error = errno;
  std::fprintf(stderr, "trc%s%s: cannot write to standard output%s%s\n",
               command ? " " : "", command ? command : "",
               error ? ": " : "", error ? std::strerror(error) : "");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // Double-byte characters of file names follow the user's locale, as in
  // a host program; numbers stay in the C locale.
  std::setlocale(LC_CTYPE, "");
#endif
  trc::UseBinaryMode(stdout);
  trc::UseBinaryMode(stderr);

  const Command commands[] = {
      {"split", RunSplit},   {"list", RunList}, {"cat", RunCat},
      {"export", RunExport}, {"play", RunPlay}, {"info", RunInfo},
#ifdef TRC_HAVE_RECORD
      {"record", RunRecord},
#else
      {"record", RunRecordMissing},
#endif
#ifdef TRC_HAVE_SCREEN
      {"screen", RunScreen},
#else
      {"screen", RunScreenMissing},
#endif
#ifdef TRC_HAVE_INDEX
      {"index", RunIndex},   {"search", RunSearch},
#else
      {"index", RunIndexMissing}, {"search", RunIndexMissing},
#endif
  };

  if (argc < 2) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "help") == 0 && argc > 2) {
    // trc help COMMAND: the command's own help.
    char help[] = "--help";
    char* help_argv[] = {argv[2], help, nullptr};
    if (std::strcmp(argv[2], "help") == 0) {
      std::fputs(kHelp, stdout);
      return FinishOutput(nullptr, 0);
    }
    for (const Command& command : commands) {
      if (std::strcmp(argv[2], command.name) == 0) {
        return FinishOutput(argv[2], command.run(2, help_argv));
      }
    }
    std::fprintf(stderr, "trc: unknown command '%s' (see 'trc --help')\n",
                 argv[2]);
    return 2;
  }
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
      std::strcmp(name, "help") == 0) {
    std::fputs(kHelp, stdout);
    return FinishOutput(nullptr, 0);
  }
  if (std::strcmp(name, "--version") == 0) {
    std::printf("trc %s\n", TRC_VERSION);
    return FinishOutput(nullptr, 0);
  }
  for (const Command& command : commands) {
    if (std::strcmp(name, command.name) == 0) {
      return FinishOutput(name, command.run(argc - 1, argv + 1));
    }
  }
  std::fprintf(stderr, "trc: unknown command '%s' (see 'trc --help')\n", name);
  return 2;
}
