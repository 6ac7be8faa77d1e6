#include "split/record_layout.h"

#include <cstring>

#include "format/record_format.h"

namespace trlog {

SplitPlan PlanOfSplitMode(int split_mode) {
  if (split_mode == 0) return {OutputKind::kTagRecords, true};
  if (split_mode == 1) return {OutputKind::kDirectionStream, false};
  return {OutputKind::kDescrambledCopy, split_mode == 2};
}

namespace {

// Appends text without its zero, if it fits before end: byte by byte, as
// the texts are a few bytes each.
char* Append(char* out, const char* end, const char* text) {
  if (out == nullptr) return nullptr;
  for (; *text != '\0'; ++text) {
    if (out == end) return nullptr;
    *out++ = *text;
  }
  return out;
}

// "<direction>-<length text>-<minute>:<second>\n", formed by hand: it is
// formed for every record.
int FormatRecordLine(char (&head)[kPathBufferSize], const char* direction,
                     const char* length_text, const char* minute,
                     const char* second) {
  const char* end = head + sizeof head - 1;
  char* out = Append(head, end, direction);
  out = Append(out, end, "-");
  out = Append(out, end, length_text);
  out = Append(out, end, "-");
  out = Append(out, end, minute);
  out = Append(out, end, ":");
  out = Append(out, end, second);
  out = Append(out, end, "\n");
  if (out == nullptr) {
    // Too long: cut, as the general formatter cuts.
    return FormatBounded(head, sizeof head, "%s-%s-%s:%s\n", direction,
                         length_text, minute, second);
  }
  *out = '\0';
  return static_cast<int>(out - head);
}

}  // namespace

bool LayOutRecord(OutputKind kind, const char* tag, const char* direction,
                  const char* length_text, const char* minute,
                  const char* second, const char* data, RecordBytes* record) {
  const int length = ParseDecimal(length_text);
  record->data = data;
  record->data_length = length > 0 ? static_cast<std::uint32_t>(length) : 0;
  int head_length = 0;
  switch (kind) {
    case OutputKind::kTagRecords:
      head_length = FormatRecordLine(record->head, direction, length_text,
                                     minute, second);
      record->tail_length = 2;
      break;
    case OutputKind::kDirectionStream:
      record->head[0] = '\0';
      record->tail_length = 0;
      break;
    case OutputKind::kDescrambledCopy:
      head_length = FormatRecordHead(record->head, tag, direction, length,
                                     ParseDecimal(minute),
                                     ParseDecimal(second));
      record->tail_length = 2;
      break;
  }
  record->head_length = static_cast<std::uint32_t>(head_length);
  return head_length < static_cast<int>(sizeof record->head);
}

}  // namespace trlog
