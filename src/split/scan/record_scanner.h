// The record scanner: reads the records of a recording one after another,
// repairing what it can, and hands them to a sink.
#ifndef TRLOG_SPLIT_SCAN_RECORD_SCANNER_H
#define TRLOG_SPLIT_SCAN_RECORD_SCANNER_H

#include <cstdint>

#include "format/record_format.h"
#include "split/scan/record_sink.h"
#include "split/scan/source_reader.h"

namespace trlog {

// Reads records from start on and hands each to sink, until the source or
// the sink ends the scan. Minute and second are read only when read_time
// is set; otherwise they are skipped and stay empty.
void ScanRecords(SourceReader* source, std::int64_t start, bool read_time,
                 RecordSink* sink);

}  // namespace trlog

#endif  // TRLOG_SPLIT_SCAN_RECORD_SCANNER_H
