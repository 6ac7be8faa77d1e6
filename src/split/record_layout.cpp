#include "split/record_layout.h"

#include <cstring>

#include "format/record_format.h"

namespace trlog {

SplitPlan PlanOfSplitMode(int split_mode) {
  if (split_mode == 0) return {OutputKind::kTagRecords, true};
  if (split_mode == 1) return {OutputKind::kDirectionStream, false};
  return {OutputKind::kDescrambledCopy, split_mode == 2};
}

bool LayOutRecord(OutputKind kind, const char* tag, const char* direction,
                  const char* length_text, const char* minute,
                  const char* second, const char* data, RecordBytes* record) {
  const int length = ParseDecimal(length_text);
  record->data = data;
  record->data_length = length > 0 ? static_cast<std::uint32_t>(length) : 0;
  int head_length = 0;
  switch (kind) {
    case OutputKind::kTagRecords:
      head_length = FormatBounded(record->head, sizeof record->head,
                                  "%s-%s-%s:%s\n", direction, length_text,
                                  minute, second);
      record->tail_length = 2;
      break;
    case OutputKind::kDirectionStream:
      std::memset(record->head, 0, sizeof record->head);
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
