// SplitRecords: reads the records of a recording one after another and
// hands each to the writer of the split mode, repairing what it can.
#ifndef TRLOG_SPLIT_RECORD_SCANNER_H
#define TRLOG_SPLIT_RECORD_SCANNER_H

namespace trlog {

// The largest fields a record head can hold and be read back.
constexpr int kTagLimit = 3;
constexpr int kDirectionLimit = 1;
constexpr int kLengthTextLimit = 5;
constexpr int kRepairedLengthLimit = 4;

// Splits the recording at source (already in the form its output names
// take) from header_length on. scrambling_flag 1 descrambles the records.
// Every problem goes to the error log beside source.
void SplitRecords(const char* source, const char* header, int header_length,
                  int split_mode, int scrambling_flag);

}  // namespace trlog

#endif  // TRLOG_SPLIT_RECORD_SCANNER_H
