// The process-wide recording state: the one piece of state the library
// keeps between calls.
#ifndef TRLOG_RECORDING_RECORDING_STATE_H
#define TRLOG_RECORDING_RECORDING_STATE_H

#include <cstdint>

#include "base/bounded_text.h"
#include "format/record_format.h"
#include "platform/platform.h"

namespace trlog {
namespace recording {

constexpr std::int32_t kNoRecordingNumber = -1;

// The size of the scramble buffer: the most data bytes one record holds.
constexpr std::uint32_t kScrambleBufferSize = kLargestRecordData;

struct RecordingState {
  char directory[kPathBufferSize];
  char version[kPathBufferSize];
  std::int32_t scrambling_flag;
  std::int32_t recording_number;  // kNoRecordingNumber or 0 to 999
  platform::FileHandle file;      // platform::kNoFile when none is open
  // Scrambled data of small records, and of larger ones in pieces when the
  // scramble buffer cannot be had; kept here, off the host's stack.
  char scramble_chunk[4096];
  // Room for the largest record's data scrambled, from platform::Allocate,
  // kept for the next records while the file is open and released with
  // it; nullptr until a record needs it, or when the heap refused it.
  char* scramble_buffer;
};

// The state itself; the host calls the library one function at a time, so
// it needs no lock.
extern RecordingState g_state;

// Library unload (process detach): closes an open recording file. The
// state's initialiser is its load: no directory, file or recording number.
void OnLibraryUnload();

// Closes the recording file, if one is open, and releases the scramble
// buffer.
void CloseRecordingFile();

// The scramble buffer, kScrambleBufferSize bytes, allocated on first use;
// nullptr when the heap cannot give it (the caller then scrambles through
// scramble_chunk, in pieces), and asked for again on the next use.
char* ScrambleScratch();

// Chooses the recording number (when none is chosen) and the next free part
// of its ring, creates the recording directory, opens the part file, deletes
// the part after it and writes the header line. Returns the open file, or
// platform::kNoFile when none could be opened.
platform::FileHandle OpenRecordFile(const char* directory);

}  // namespace recording
}  // namespace trlog

#endif  // TRLOG_RECORDING_RECORDING_STATE_H
