// The split entry: the header check of a recording, and the split that
// TrSplitFile runs.
#ifndef TRLOG_SPLIT_SPLIT_ENTRY_H
#define TRLOG_SPLIT_SPLIT_ENTRY_H

#include <cstddef>

#include "platform/platform.h"
#include "split/output_files.h"
#include "split/record_sink.h"

namespace trlog {

// The header line must end within this many bytes of the file.
constexpr std::size_t kFirstBlockSize = 100;

// The header line as the splitting side reads it back.
struct RecordingHeader {
  char text[kFirstBlockSize + 1];  // up to and with the first "\n\n"
  int length;                      // where the records begin; 0: no header
  int scrambling_flag;
  bool flag_found;  // "ENCRYPT=" or "ENCRYPT =" was among the bytes read
};

// The offset just past the first "\n\n" among the count bytes, or 0 when
// there is none.
int FindHeaderLength(const char* bytes, std::size_t count);

// Reads the scrambling flag from the count bytes: the number after the
// first "ENCRYPT=", or after "ENCRYPT =" when that is absent. Returns false
// when neither is there (the flag is then 0).
bool FindScramblingFlag(const char* bytes, std::size_t count, int* flag);

// Reads the first block of an open recording and takes its header apart.
void ReadRecordingHeader(platform::FileHandle file, RecordingHeader* header);

// TrSplitFile with its outputs reached through files and an observer (may
// be null) told of every record and problem: 1 when the recording was
// opened and split, 0 when it is missing, cannot be opened or has no
// complete header line.
int SplitFile(char* source_path, int split_mode, OutputFiles* files,
              RecordSink* observer);

}  // namespace trlog

#endif  // TRLOG_SPLIT_SPLIT_ENTRY_H
