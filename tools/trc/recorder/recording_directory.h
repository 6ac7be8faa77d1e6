// The directory trc record records into, made with its missing levels
// (POSIX only).
#ifndef TRC_RECORDING_DIRECTORY_H
#define TRC_RECORDING_DIRECTORY_H

#include <string>

namespace trc {

// Makes the levels of path that are missing, each 0700 (recordings may
// hold secrets), and leaves the ones there as they are. With parents false
// only the last level is made, when the one above it is there. False, with
// the system's error number, when a missing level cannot be made.
bool MakeRecordingDirectory(const std::string& path, bool parents,
                            int* error);

}  // namespace trc

#endif  // TRC_RECORDING_DIRECTORY_H
