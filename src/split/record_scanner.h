// The record scanner: reads the records of a recording one after another,
// repairing what it can, and hands them to a sink; SplitRecords scans for
// a split.
#ifndef TRLOG_SPLIT_RECORD_SCANNER_H
#define TRLOG_SPLIT_RECORD_SCANNER_H

#include <cstdint>

#include "format/record_format.h"
#include "split/output_files.h"
#include "split/record_sink.h"
#include "split/source_reader.h"

namespace trlog {

// Reads records from start on and hands each to sink, until the source or
// the sink ends the scan. Minute and second are read only when read_time
// is set; otherwise they are skipped and stay empty.
void ScanRecords(SourceReader* source, std::int64_t start, bool read_time,
                 RecordSink* sink);

// Splits the recording at source (already in the form its output names
// take) from header_length on, in split_mode; scrambling_flag 1 descrambles
// the records. Outputs are reached through files (the library reopens them
// for every record) and every problem goes to the error log beside source;
// observer, when given, is told every record and problem after the split
// has acted on it.
void SplitRecords(const char* source, const char* header, int header_length,
                  int split_mode, int scrambling_flag, OutputFiles* files,
                  RecordSink* observer);

}  // namespace trlog

#endif  // TRLOG_SPLIT_RECORD_SCANNER_H
