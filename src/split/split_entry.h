// The split entry: the header check of a recording, and the split that
// TrSplitFile runs.
#ifndef TRLOG_SPLIT_SPLIT_ENTRY_H
#define TRLOG_SPLIT_SPLIT_ENTRY_H

#include <cstddef>
#include <cstdint>

#include "format/header_line.h"
#include "platform/platform.h"
#include "split/output_files.h"
#include "split/scan/record_sink.h"

namespace trlog {

// Reads the first block of an open recording and takes its header apart.
void ReadRecordingHeader(platform::FileHandle file, RecordingHeader* header);

// Splits the recording open as file, named source (already in the form its
// output names take), from header_length on, in split_mode;
// scrambling_flag 1 descrambles the records. Outputs are reached through
// files and every problem goes to the error log beside source; observer,
// when given, is told every record and problem after the split has acted
// on it.
void SplitRecords(platform::FileHandle file, const char* source,
                  const char* header, int header_length, int split_mode,
                  int scrambling_flag, OutputFiles* files,
                  RecordSink* observer, std::int64_t source_end = -1);

// Where a split other than TrSplitFile's puts what it writes and how far it
// reads: placed (not null) names the outputs and the log in place of the
// recording's path, as if the recording lay there; the recording is read
// up to source_end (-1: to its end).
struct SplitPlacement {
  const char* placed = nullptr;
  std::int64_t source_end = -1;
};

// TrSplitFile with its outputs reached through files and an observer (may
// be null) told of every record and problem: 1 when the recording was
// opened and split, 0 when it is missing, cannot be opened or has no
// complete header line.
int SplitFile(char* source_path, int split_mode, OutputFiles* files,
              RecordSink* observer,
              const SplitPlacement& placement = SplitPlacement());

}  // namespace trlog

#endif  // TRLOG_SPLIT_SPLIT_ENTRY_H
