// The subcommands of trc. Each takes the arguments that follow "trc":
// argv[0] is the subcommand's own name, its options and operands follow.
// Each returns the process's exit status: 0 done, 1 done but the recording
// holds damage (where a command says so), 2 wrong usage or a recording
// that cannot be read.
#ifndef TRC_COMMANDS_H
#define TRC_COMMANDS_H

int RunSplit(int argc, char** argv);
int RunList(int argc, char** argv);
int RunCat(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunPlay(int argc, char** argv);
int RunInfo(int argc, char** argv);
// trc screen: a terminal screen at a moment (native build only).
int RunScreen(int argc, char** argv);

// trc index and trc search: the index of what screens showed (native
// build only).
int RunIndex(int argc, char** argv);
int RunSearch(int argc, char** argv);

// trc record: runs a command in a pseudo-terminal and records it through
// the library's exports (not built on Windows).
int RunRecord(int argc, char** argv);

#endif  // TRC_COMMANDS_H
