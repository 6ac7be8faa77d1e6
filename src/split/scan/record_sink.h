// Where the record scanner hands what it reads: every record, the taking
// back of one whose length was wrong, and every problem met. The split
// writes outputs and the error log through one; the tool lists, prints or
// exports through others, all over the same scanner.
#ifndef TRLOG_SPLIT_SCAN_RECORD_SINK_H
#define TRLOG_SPLIT_SCAN_RECORD_SINK_H

#include <cstdint>

namespace trlog {

class SourceReader;

// No tag packed: no packed tag has all its bytes set.
constexpr std::uint32_t kNoPackedTag = 0xFFFFFFFFu;

// One record as read from the source, descrambled; the texts end in zero.
struct ScannedRecord {
  const char* tag;
  const char* direction;
  const char* length_text;
  const char* minute;  // empty when the scan does not read the time
  const char* second;
  const char* data;    // data_length bytes, then a zero byte
  std::uint32_t data_length;
  std::int64_t offset;  // of the record's marker in the source
  // Data of any length (the length recovery's) is not held: data is null,
  // and the data_length bytes from data_offset are read from data_source
  // in pieces (ReadInPieces).
  SourceReader* data_source = nullptr;
  std::int64_t data_offset = 0;
  // The tag's bytes (a tag has at most three) as they stand in memory,
  // zeros after them, read as a word, for a record of a one-byte direction;
  // kNoPackedTag when the scan did not pack them.
  std::uint32_t packed_tag = kNoPackedTag;
  // The record as the source holds it, from its marker to the end of its
  // data, when its head is laid out as heads are formed (the time as
  // "mm:ss\n" of digits); null otherwise.
  const char* whole = nullptr;
  std::uint32_t whole_length = 0;
  std::uint32_t whole_direction_at = 0;  // where the direction stands in it
};

// What the scan met besides records, each with the error log's message.
enum class Problem {
  kSourceMissing,       // the recording does not exist
  kSourceOpenFailed,    // the source cannot be opened
  kHeaderIncomplete,    // no header line within the first 100 bytes
  kScramblingFlagMissing,  // read as unscrambled
  kEndOfFile,           // no marker after the last record (also the sound end)
  kHeadRepairing,       // an empty length field, being repaired
  kHeadRepaired,        // its length was found
  kHeadUnrepairable,    // a head field that cannot be read; the scan ends
  kDataTruncated,       // the file ends inside a record; the scan ends
  kNotScrambled,        // a descrambled copy of an unscrambled recording
  kRecoveryOpenFailed,  // the previous record could not be taken back
  kRecoveryReadFailed,  // the source failed during the repair; the scan ends
  kRecordDropped,       // the previous record had no data and was dropped
  kRecordLonger,        // the previous record was longer than it said
  kRecordShorter,       // the previous record was shorter than it said
  kOutputDirectoryFailed,  // the output directory cannot be made
  kOutputCreateFailed,  // an output file cannot be created
};

class RecordSink {
 public:
  virtual ~RecordSink() = default;

  // A record read whole. Returns false to end the scan there, before the
  // record counts as taken.
  virtual bool TakeRecord(const ScannedRecord& record) = 0;

  // Takes back the record taken last, whose length text was wrong, before
  // it is taken again with its real length. Returns false when it cannot.
  virtual bool WithdrawRecord(const ScannedRecord& record) = 0;

  // A problem: record_number counts from 1 (0 when none applies), bytes is
  // the difference of the lengths for kRecordLonger and kRecordShorter, and
  // message the error log's text (code page 936).
  virtual void Report(Problem problem, int record_number, int bytes,
                      const char* message) = 0;

  // Whether an observer of a split hears of every record it takes or takes
  // back; false for one that reads the outputs' counts after the split.
  virtual bool HearsRecords() const { return true; }
};

}  // namespace trlog

#endif  // TRLOG_SPLIT_SCAN_RECORD_SINK_H
