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

char* AppendByte(char* out, const char* end, char byte) {
  if (out == nullptr || out == end) return nullptr;
  *out++ = byte;
  return out;
}

// "%d" of a value of 0 and up.
char* AppendNumber(char* out, const char* end, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  if (out == nullptr || end - out < count) return nullptr;
  while (count > 0) *out++ = digits[--count];
  return out;
}

// "%02d" of a value of 0 to 99.
char* AppendTwoDigits(char* out, const char* end, int value) {
  if (out == nullptr || end - out < 2) return nullptr;
  *out++ = static_cast<char>('0' + value / 10);
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

// The copy's record head in the general formatter, for values the hand
// formed head does not take (negative, or a time past 99).
int FormCopyHeadInGeneral(const char* tag, const char* direction, int length,
                          int minute, int second, char* out,
                          std::size_t room) {
  char head[kPathBufferSize];
  const int formed =
      FormatRecordHead(head, tag, direction, length, minute, second);
  if (formed < 0 || formed >= static_cast<int>(sizeof head) ||
      static_cast<std::size_t>(formed) > room) {
    return -1;
  }
  std::memcpy(out, head, static_cast<std::size_t>(formed));
  return formed;
}

// Copies a text of fewer than kShortText bytes without its zero; null when
// it is longer.
constexpr int kShortText = 16;
inline char* CopyShort(char* out, const char* text) {
  for (int i = 0; i < kShortText; ++i) {
    if (text[i] == '\0') return out + i;
    out[i] = text[i];
  }
  return nullptr;
}

// The tag record's line when its four texts are short and room holds them
// however long they are: formed for every record, without a bound check
// per byte. -1 when a text is longer.
int FormShortRecordLine(const char* direction, const char* length_text,
                        const char* minute, const char* second, char* out) {
  // As the scan gives them: one byte of direction, two of minute and second.
  if (direction[0] != '\0' && direction[1] == '\0' && minute[0] != '\0' &&
      minute[1] != '\0' && minute[2] == '\0' && second[0] != '\0' &&
      second[1] != '\0' && second[2] == '\0') {
    out[0] = direction[0];
    out[1] = '-';
    char* at = CopyShort(out + 2, length_text);
    if (at == nullptr) return -1;
    at[0] = '-';
    at[1] = minute[0];
    at[2] = minute[1];
    at[3] = ':';
    at[4] = second[0];
    at[5] = second[1];
    at[6] = '\n';
    return static_cast<int>(at + 7 - out);
  }
  char* at = CopyShort(out, direction);
  if (at == nullptr) return -1;
  *at++ = '-';
  at = CopyShort(at, length_text);
  if (at == nullptr) return -1;
  *at++ = '-';
  at = CopyShort(at, minute);
  if (at == nullptr) return -1;
  *at++ = ':';
  at = CopyShort(at, second);
  if (at == nullptr) return -1;
  *at++ = '\n';
  return static_cast<int>(at - out);
}

}  // namespace

int FormOutputHead(OutputKind kind, const char* tag, const char* direction,
                   const char* length_text, const char* minute,
                   const char* second, char* out, std::size_t room) {
  if (room > kPathBufferSize - 1) room = kPathBufferSize - 1;
  if (kind == OutputKind::kTagRecords && room >= 4 * kShortText + 4) {
    const int formed =
        FormShortRecordLine(direction, length_text, minute, second, out);
    if (formed >= 0) return formed;
  }
  const char* end = out + room;
  char* at = out;
  switch (kind) {
    case OutputKind::kTagRecords:
      // "<direction>-<length text>-<minute>:<second>\n", each text as it is.
      at = Append(at, end, direction);
      at = AppendByte(at, end, '-');
      at = Append(at, end, length_text);
      at = AppendByte(at, end, '-');
      at = Append(at, end, minute);
      at = AppendByte(at, end, ':');
      at = Append(at, end, second);
      at = AppendByte(at, end, '\n');
      break;
    case OutputKind::kDirectionStream:
      return 0;
    case OutputKind::kDescrambledCopy: {
      // "\xFE\xFF<tag><direction>-<length>-<mm>:<ss>\n" with the values.
      const int length = ParseDecimal(length_text);
      const int minute_value = ParseDecimal(minute);
      const int second_value = ParseDecimal(second);
      if (length < 0 || minute_value < 0 || minute_value > 99 ||
          second_value < 0 || second_value > 99) {
        return FormCopyHeadInGeneral(tag, direction, length, minute_value,
                                     second_value, out, room);
      }
      at = AppendByte(at, end, static_cast<char>(kMarkerFirst));
      at = AppendByte(at, end, static_cast<char>(kMarkerSecond));
      at = Append(at, end, tag);
      at = Append(at, end, direction);
      at = AppendByte(at, end, '-');
      at = AppendNumber(at, end, length);
      at = AppendByte(at, end, '-');
      at = AppendTwoDigits(at, end, minute_value);
      at = AppendByte(at, end, ':');
      at = AppendTwoDigits(at, end, second_value);
      at = AppendByte(at, end, '\n');
      break;
    }
  }
  return at != nullptr ? static_cast<int>(at - out) : -1;
}

const char* OutputBytesInSource(OutputKind kind, const ScannedRecord& record,
                                std::uint32_t* count) {
  if (record.data_source != nullptr) return nullptr;
  if (kind == OutputKind::kDirectionStream) {
    *count = record.data_length;
    return record.data;
  }
  const char* whole = record.whole;
  if (whole == nullptr) return nullptr;
  const std::uint32_t direction_at = record.whole_direction_at;
  if (kind == OutputKind::kTagRecords) {
    *count = record.whole_length - direction_at;
    return whole + direction_at;
  }
  // The copy forms the tag as a text and the length as a number.
  const char* length = record.length_text;
  if (std::strlen(record.tag) != direction_at - 2 ||
      (length[0] == '0' && length[1] != '\0')) {
    return nullptr;
  }
  *count = record.whole_length;
  return whole;
}

bool LayOutRecord(OutputKind kind, const char* tag, const char* direction,
                  const char* length_text, const char* minute,
                  const char* second, const char* data, RecordBytes* record) {
  const int length = ParseDecimal(length_text);
  record->data = data;
  record->data_length = length > 0 ? static_cast<std::uint32_t>(length) : 0;
  record->tail_length = TailLengthOf(kind);
  const int head_length =
      FormOutputHead(kind, tag, direction, length_text, minute, second,
                     record->head, sizeof record->head - 1);
  if (head_length < 0) {
    record->head[0] = '\0';
    record->head_length = 0;
    return false;
  }
  record->head[head_length] = '\0';
  record->head_length = static_cast<std::uint32_t>(head_length);
  return true;
}

}  // namespace trlog
