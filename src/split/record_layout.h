// The byte layouts of the three split outputs, as pure functions: what one
// record looks like in each output and how many bytes it takes there. The
// writers append these bytes; the recovery cuts exactly as many again.
#ifndef TRLOG_SPLIT_RECORD_LAYOUT_H
#define TRLOG_SPLIT_RECORD_LAYOUT_H

#include <cstdint>

#include "base/bounded_text.h"

namespace trlog {

// The three outputs; every split mode other than 0 and 1 writes the
// descrambled copy.
enum class OutputKind { kTagRecords, kDirectionStream, kDescrambledCopy };

// What a split mode does: the output it writes, and whether the records'
// minute and second are read. Modes 0 and 2 read them; the copy of any other
// mode gives every record the time 00:00.
struct SplitPlan {
  OutputKind kind;
  bool read_time;
};

SplitPlan PlanOfSplitMode(int split_mode);

// One record as its output holds it: a formatted head (empty for the
// direction stream), the data, and a tail of line feeds.
struct RecordBytes {
  char head[kPathBufferSize];
  std::uint32_t head_length;
  const char* data;
  std::uint32_t data_length;
  std::uint32_t tail_length;  // of kRecordTail

  std::int64_t Size() const {
    return static_cast<std::int64_t>(head_length) + data_length + tail_length;
  }
};

constexpr const char* kRecordTail = "\n\n";

// Lays out one record for the output: tag records get the line
// "<direction>-<length text>-<minute>:<second>\n", the copy gets a record
// head of the recording format with the values of the texts; both end in
// "\n\n". The data length is the value of the length text (0 when
// negative). Returns false when the head would not fit its buffer.
bool LayOutRecord(OutputKind kind, const char* tag, const char* direction,
                  const char* length_text, const char* minute,
                  const char* second, const char* data, RecordBytes* record);

}  // namespace trlog

#endif  // TRLOG_SPLIT_RECORD_LAYOUT_H
