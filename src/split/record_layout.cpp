#include "split/record_layout.h"

#include <cstring>

#include "recording/record_format.h"

namespace trlog {

OutputKind OutputKindOfSplitMode(int split_mode) {
  if (split_mode == 0) return OutputKind::kTagRecords;
  if (split_mode == 1) return OutputKind::kDirectionStream;
  return OutputKind::kDescrambledCopy;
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

void UnscrambleHeaderCopy(char (&copy)[kPathBufferSize], const char* header) {
  CopyBounded(copy, sizeof copy, header);
  // Only the header line counts: a key from its closing "\n\n" on is none.
  const char* line_end = std::strstr(copy, "\n\n");
  auto find_in_line = [&](const char* key) -> char* {
    char* found = std::strstr(copy, key);
    return found != nullptr && line_end != nullptr && found > line_end
               ? nullptr
               : found;
  };
  char* key = find_in_line("ENCRYPT=");
  std::size_t key_length = 8;
  if (key == nullptr) {
    key = find_in_line("ENCRYPT =");
    key_length = 9;
  }
  if (key == nullptr) return;

  char* begin = key + key_length;
  char* p = begin;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+' || *p == '-') ++p;
  char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == digits) return;  // no number: nothing to change
  std::memset(begin, '0', static_cast<std::size_t>(p - begin));
}

}  // namespace trlog
