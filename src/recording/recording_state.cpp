#include "recording/recording_state.h"

namespace trlog {
namespace recording {

RecordingState g_state = {{}, {}, 0, kNoRecordingNumber, platform::kNoFile,
                          {}, nullptr};

void OnLibraryUnload() { CloseRecordingFile(); }

void CloseRecordingFile() {
  if (g_state.file != platform::kNoFile) {
    platform::CloseFile(g_state.file);
    g_state.file = platform::kNoFile;
  }
  platform::Release(g_state.scramble_buffer);
  g_state.scramble_buffer = nullptr;
}

char* ScrambleScratch() {
  if (g_state.scramble_buffer == nullptr) {
    g_state.scramble_buffer =
        static_cast<char*>(platform::Allocate(kScrambleBufferSize));
  }
  return g_state.scramble_buffer;
}

}  // namespace recording
}  // namespace trlog
