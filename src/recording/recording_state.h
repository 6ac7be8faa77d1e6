// The process-wide recording state: the one piece of state the library
// keeps between calls.
#ifndef TRLOG_RECORDING_RECORDING_STATE_H
#define TRLOG_RECORDING_RECORDING_STATE_H

#include <cstdint>

#include "platform/platform.h"
#include "base/bounded_text.h"

namespace trlog {
namespace recording {

constexpr std::int32_t kNoRecordingNumber = -1;

struct RecordingState {
  char directory[kPathBufferSize];
  char version[kPathBufferSize];
  std::int32_t scrambling_flag;
  std::int32_t recording_number;  // kNoRecordingNumber or 0 to 999
  platform::FileHandle file;      // platform::kNoFile when none is open
};

// The state itself; the host calls the library one function at a time, so
// it needs no lock.
extern RecordingState g_state;

// Library unload (process detach): closes an open recording file. The
// state's initialiser is its load: no directory, file or recording number.
void OnLibraryUnload();

// Closes the recording file, if one is open.
void CloseRecordingFile();

// Chooses the recording number (when none is chosen) and the next free part
// of its ring, creates the recording directory, opens the part file, deletes
// the part after it and writes the header line. Returns the open file, or
// platform::kNoFile when none could be opened.
platform::FileHandle OpenRecordFile(const char* directory);

}  // namespace recording
}  // namespace trlog

#endif  // TRLOG_RECORDING_RECORDING_STATE_H
