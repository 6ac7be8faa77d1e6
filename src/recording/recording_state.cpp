#include "recording/recording_state.h"

namespace trlog {
namespace recording {

RecordingState g_state = {{}, {}, 0, kNoRecordingNumber, platform::kNoFile};

void OnLibraryUnload() { CloseRecordingFile(); }

void CloseRecordingFile() {
  if (g_state.file != platform::kNoFile) {
    platform::CloseFile(g_state.file);
    g_state.file = platform::kNoFile;
  }
}

}  // namespace recording
}  // namespace trlog
