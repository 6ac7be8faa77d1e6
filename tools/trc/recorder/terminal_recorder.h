// trc record's session: a command run in a pseudo-terminal, recorded
// through the library's exported recording functions (POSIX only).
#ifndef TRC_TERMINAL_RECORDER_H
#define TRC_TERMINAL_RECORDER_H

#include <string>
#include <vector>

#include "cli/arguments.h"

// The recording directory below $HOME when --dir is not given, as the
// library names it natively.
#define TRC_DEFAULT_DIRECTORY_NAME "TRLogPC"

namespace trc {

// What trc record is asked to do.
struct RecordOptions {
  // Not copied: its pointers point into given.
  RecordOptions() = default;
  RecordOptions(const RecordOptions&) = delete;
  RecordOptions& operator=(const RecordOptions&) = delete;

  Arguments given;  // the command line parsed; what follows points in
  const char* directory = nullptr;  // none: the library's default
  std::string tag = "1";
  bool scramble = false;
  bool input = false;
  bool with_command = true;  // the command line goes into the facts
  bool quiet = false;
  bool help = false;
  std::vector<char*> command;  // null-terminated, for execvp
};

// Records a session of options.command and ends as trc record does: its
// exit status is the command's (128 + a signal's number when one ended
// it), 125 when no recording or pseudo-terminal could be opened or the
// recording stopped growing. A signal that asks trc to end ends it so.
int RecordSession(const RecordOptions& options);

}  // namespace trc

#endif  // TRC_TERMINAL_RECORDER_H
