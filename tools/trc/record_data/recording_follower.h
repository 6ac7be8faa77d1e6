// trc cat --follow and --latest: the records of a recording still being
// recorded, written as they come, as tail -F follows a file.
#ifndef TRC_RECORDING_FOLLOWER_H
#define TRC_RECORDING_FOLLOWER_H

#include <string>

#include "read/open_recording.h"

namespace trc {

// Follows the recording at path, or with a directory instead (path empty)
// its newest recording, writing the records filter takes until Ctrl+C or
// SIGTERM, or for seconds when not negative. Returns trc cat's exit
// status.
int FollowRecording(const char* command, const std::string& path,
                    const std::string& directory, const RecordFilter& filter,
                    double seconds);

}  // namespace trc

#endif  // TRC_RECORDING_FOLLOWER_H
