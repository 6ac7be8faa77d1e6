// RecoverRecordLength: repairs the previous record when the bytes after it
// are no record marker, so its length text was wrong.
#ifndef TRLOG_SPLIT_SCAN_LENGTH_RECOVERY_H
#define TRLOG_SPLIT_SCAN_LENGTH_RECOVERY_H

#include "split/scan/record_sink.h"
#include "split/scan/source_reader.h"

namespace trlog {

// Takes the previous record back from sink, searches the source from that
// record's first data byte for the next record marker, hands the record to
// sink again with the length found (or drops it when no data is left) and
// reports what it did. source stands just after the two bytes that were no
// marker; when the scan goes on it is left at the marker found. A source
// that ends before a marker gives the record the rest of the source but
// its last two bytes, and ends the scan. record_counter is the previous
// record's number. Returns whether the scan goes on.
bool RecoverRecordLength(const ScannedRecord& previous, int record_counter,
                         SourceReader* source, RecordSink* sink);

}  // namespace trlog

#endif  // TRLOG_SPLIT_SCAN_LENGTH_RECOVERY_H
