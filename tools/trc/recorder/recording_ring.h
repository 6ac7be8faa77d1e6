// The library's ring of recording parts as trc record sees it from outside:
// which part the next opening takes and deletes, and which part an opening
// did delete (POSIX only).
#ifndef TRC_RECORDING_RING_H
#define TRC_RECORDING_RING_H

#include <set>
#include <string>

namespace trc {

// What the library's TrSetMonitor on directory opens next, choosing a new
// recording number as it does, and the part of the ring that the opening
// deletes. Empty names: it opens nothing (all four parts are there).
struct RingStep {
  std::string opened;
  std::string deleted;
  // A free recording number was found: the opening starts a ring of its
  // own at part 000. False once every number is taken (number 000 reused).
  bool fresh_number = false;
};
RingStep NextRingStep(const std::string& directory);

// Present as the library tells it: anything but a missing file or
// directory, so a file it may not read counts too.
bool IsPartPresent(const std::string& path);

// GRnnnppp.trc: the name of a recording file.
bool IsRecordingFileName(const char* name);

// Whether path names part 000 of a ring, the first part of a recording
// number.
bool IsFirstPart(const std::string& path);

// The names of the recording files in directory now.
std::set<std::string> RecordingFileNames(const std::string& directory);

// The part that opening the recording file at path deleted: the next one
// of its ring, when it was among the names found before and is gone now.
// Empty when none was.
std::string DeletedPart(const std::string& path,
                        const std::set<std::string>& before);

}  // namespace trc

#endif  // TRC_RECORDING_RING_H
