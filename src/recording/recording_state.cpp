#include "recording/recording_state.h"

#include <cstring>

namespace trlog {
namespace recording {

RecordingState g_state = {{}, {}, 0, kNoRecordingNumber, platform::kNoFile};

void OnLibraryLoad() {
  std::memset(g_state.directory, 0, sizeof g_state.directory);
  g_state.file = platform::kNoFile;
  g_state.recording_number = kNoRecordingNumber;
}

void OnLibraryUnload() { CloseRecordingFile(); }

void CloseRecordingFile() {
  if (g_state.file != platform::kNoFile) {
    platform::CloseFile(g_state.file);
    g_state.file = platform::kNoFile;
  }
}

}  // namespace recording
}  // namespace trlog
