// RecoverRecordLength: repairs the previous record when the bytes after it
// are no record marker, so its length text was wrong.
#ifndef TRLOG_SPLIT_LENGTH_RECOVERY_H
#define TRLOG_SPLIT_LENGTH_RECOVERY_H

#include "split/source_reader.h"

namespace trlog {

// Cuts the previous record off the end of its split output, searches the
// source from that record's first data byte for the next record marker,
// writes the record again with the length found (or drops it when no data
// is left) and logs what it did. source_file stands just after the two
// bytes that were no marker; when the split goes on it is left at the
// marker found. Returns whether the split goes on.
bool RecoverRecordLength(const char* source, const char* tag,
                         const char* direction, const char* length_text,
                         const char* minute, const char* second,
                         const char* header, int split_mode,
                         int scrambling_flag, int record_counter,
                         SourceReader* source_file);

}  // namespace trlog

#endif  // TRLOG_SPLIT_LENGTH_RECOVERY_H
