// The byte layouts of the three split outputs, as pure functions: what one
// record looks like in each output and how many bytes it takes there. The
// writers append these bytes; the recovery cuts exactly as many again.
#ifndef TRLOG_SPLIT_RECORD_LAYOUT_H
#define TRLOG_SPLIT_RECORD_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"
#include "split/scan/record_sink.h"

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

// Forms the head of a record for its output at out, at most room bytes
// (without a terminating zero): the tag record's line, the copy's record
// head, nothing for the direction stream. Returns its length; -1 when it
// is longer than room or than a head may be (kPathBufferSize - 1). This is
// the one place where heads are formed, for every policy.
int FormOutputHead(OutputKind kind, const char* tag, const char* direction,
                   const char* length_text, const char* minute,
                   const char* second, char* out, std::size_t room);

// The record's bytes in its output, but for its tail, where the source
// holds them as they are (ScannedRecord::whole): the tag record's line and
// data from the direction on, the copy's head and data when its length text
// has no leading zero, the stream's data. *count receives their length;
// null when they are to be formed.
const char* OutputBytesInSource(OutputKind kind, const ScannedRecord& record,
                                std::uint32_t* count);

// The tail of a record in the output: "\n\n", none for the stream.
inline std::uint32_t TailLengthOf(OutputKind kind) {
  return kind == OutputKind::kDirectionStream ? 0 : 2;
}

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
