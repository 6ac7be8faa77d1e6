// trc play's player: the received data of a recording replayed to standard
// output with the recorded pauses, keys on a terminal pausing, stepping,
// changing the speed and quitting.
#ifndef TRC_RECORDING_PLAYER_H
#define TRC_RECORDING_PLAYER_H

#include <string>

#include "cli/arguments.h"
#include "read/open_recording.h"

namespace trc {

// The bounds of the speed and of the longest pause played.
constexpr double kLeastSpeed = 0.001;
constexpr double kMostSpeed = 1000;
constexpr double kMostIdleLimit = 1e6;

// How trc play plays, its options read.
struct PlayRequest {
  RecordFilter filter;     // the records played
  double speed = 1;        // X times as fast
  double idle_limit = 2;   // a longer recorded pause counts as this long
};

// Plays the recording at path (a FILE, not "-"): checks the tags --tag
// names and starts at --from of arguments. Returns trc play's exit
// status.
int PlayRecording(const char* command, const std::string& path,
                  const Arguments& arguments, const PlayRequest& request);

}  // namespace trc

#endif  // TRC_RECORDING_PLAYER_H
