// The split output writers: each appends one plain record to its output
// file in the output directory beside the recording, creating the
// directory and the file (with the recording's header line) when missing,
// and closes the file again. Failures go to the sink.
#ifndef TRLOG_SPLIT_OUTPUT_WRITERS_H
#define TRLOG_SPLIT_OUTPUT_WRITERS_H

#include "split/output_files.h"
#include "split/record_layout.h"
#include "split/scan/record_sink.h"

namespace trlog {

// Each writer reaches its output through files and reports an output that
// cannot be made to sink; the scanner's record may leave its data in the
// source, to be copied to the output in pieces.

// Split mode 0: the record line, data and "\n\n" to <base>_<tag>.trc.
void SaveTagRecord(const char* source, const ScannedRecord& record,
                   const char* header, OutputFiles* files,
                   RecordSink* sink);

// Split mode 1: the data alone to <base>_<tag>_<direction>.trc; minute and
// second are not used.
void SaveDirectionStream(const char* source, const ScannedRecord& record,
                         const char* header, OutputFiles* files,
                   RecordSink* sink);

// Split mode 2: the record in the recording format, unscrambled, to
// <base>.trc, whose header line says it is unscrambled.
void SaveDescrambledRecord(const char* source, const ScannedRecord& record,
                           const char* header, OutputFiles* files,
                   RecordSink* sink);

// The writer of an output kind, with the outputs' names, when given,
// formed once in names. False when the split cannot go on: there is no
// memory to keep track of the record's output (reported as a source that
// cannot be read). *output (when given) receives the record's output,
// kNoOutput when its name does not fit.
class OutputNames;
bool SaveRecordTo(OutputKind kind, const char* source,
                  const ScannedRecord& record, const char* header,
                  OutputFiles* files, RecordSink* sink, OutputNames* names,
                  OutputId* output = nullptr);

// Forms the name of the output file that holds records of this kind with
// this tag and direction. Returns false when it does not fit.
bool FormatOutputName(char (&name)[kPathBufferSize], OutputKind kind,
                      const char* source, const char* tag,
                      const char* direction);

}  // namespace trlog

#endif  // TRLOG_SPLIT_OUTPUT_WRITERS_H
