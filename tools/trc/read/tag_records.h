// The outputs of trc split (and TrSplitFile) read back: a tag file,
// NAME_TAG.trc, holds the header line and then, per record, the line
// "DIRECTION-LENGTH-MINUTE:SECOND\n", the data and "\n\n", unscrambled,
// with the tag in its name; a stream file, NAME_TAG_DIRECTION.trc, holds
// the header line and the raw data, with no records to read.
#ifndef TRC_TAG_RECORDS_H
#define TRC_TAG_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "split/reading.h"
#include "read/recording_reader.h"

namespace trc {

// True when bytes, what follows the header line, begin with a record line
// of a tag file.
bool BeginsWithTagRecord(const char* bytes, std::size_t count);

// The tag that the name of the tag file at path holds: what follows
// "DIR_" in DIR/DIR_TAG.trc, else what follows the last '_'.
std::string TagOfTagFile(const std::string& path);

// True when the file name at path is that of a stream file of a split:
// DIR/DIR_TAG_S.trc or DIR/DIR_TAG_R.trc.
bool IsStreamFileName(const std::string& path);

// Reads the records of a tag file from start on, as Recording::Scan reads
// those of a recording.
ScanSummary ScanTagRecords(const trlog::reading::RecordingFile& file,
                           std::int64_t start, const std::string& tag,
                           const ScanOptions& options, EntryHandler* handler);

}  // namespace trc

#endif  // TRC_TAG_RECORDS_H
