// trc screen's work: the terminal screen at a moment of the session,
// replayed through the terminal emulator and printed as plain text or with
// its colours.
#ifndef TRC_SCREEN_SNAPSHOT_H
#define TRC_SCREEN_SNAPSHOT_H

#include "cli/arguments.h"
#include "read/session_facts.h"
#include "screen/screen_replay.h"

namespace trc {

// Replays the session of the recording FILE of arguments up to limit (for
// a time, --at's TIME, read against the recording's times) and prints its
// screen on standard output, with SGR escapes under --ansi. Returns
// trc screen's exit status.
int ShowScreen(const Arguments& arguments, const SessionOptions& session,
               ReplayLimit limit);

}  // namespace trc

#endif  // TRC_SCREEN_SNAPSHOT_H
