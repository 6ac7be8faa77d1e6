#include "format/record_format.h"

#include <cstring>

namespace trlog {

void ScrambleBuffer(char* buffer, std::int32_t count) {
  if (count > 0) ScrambleCopy(buffer, buffer, static_cast<std::size_t>(count));
}

void ScrambleCopy(char* out, const char* in, std::size_t count) {
  // Words at a time, four of them together so that the compiler can use
  // vector registers; the byte order does not matter to an XOR with the
  // same byte in every place.
  const std::uint64_t key = 0x0101010101010101ull * kKeyByte;
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    std::uint64_t words[4];
    std::memcpy(words, in + i, sizeof words);
    words[0] ^= key;
    words[1] ^= key;
    words[2] ^= key;
    words[3] ^= key;
    std::memcpy(out + i, words, sizeof words);
  }
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + i, 8);
    word ^= key;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < count; ++i) out[i] = static_cast<char>(in[i] ^ kKeyByte);
}

// Appends the decimal digits of value, at least min_digits of them, with a
// '-' before a negative value, as printf's "%0Nd" does.
static char* AppendDecimal(char* out, int value, int min_digits) {
  char digits[12];
  int count = 0;
  // Negated in unsigned arithmetic: INT_MIN has no positive int.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value)
                                 : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *out++ = '-';
  for (int pad = count + (value < 0 ? 1 : 0); pad < min_digits; ++pad) {
    *out++ = '0';
  }
  while (count > 0) *out++ = digits[--count];
  return out;
}

int FormatRecordHead(char (&buffer)[kPathBufferSize], const char* tag,
                     const char* direction, int length, int minute,
                     int second) {
  // The head is formed on every record: by hand when its texts are short
  // and the time in range, else by the general formatter, which cuts.
  const std::size_t tag_length = std::strlen(tag);
  const std::size_t direction_length = std::strlen(direction);
  if (tag_length + direction_length > 200 || minute < 0 || minute > 99 ||
      second < 0 || second > 99) {
    return FormatBounded(buffer, sizeof buffer,
                         "\xFE\xFF%s%s-%d-%02d:%02d\n", tag, direction,
                         length, minute, second);
  }
  char* out = buffer;
  *out++ = static_cast<char>(kMarkerFirst);
  *out++ = static_cast<char>(kMarkerSecond);
  std::memcpy(out, tag, tag_length);
  out += tag_length;
  std::memcpy(out, direction, direction_length);
  out += direction_length;
  *out++ = '-';
  out = AppendDecimal(out, length, 1);
  *out++ = '-';
  out = AppendDecimal(out, minute, 2);
  *out++ = ':';
  out = AppendDecimal(out, second, 2);
  *out++ = '\n';
  *out = '\0';
  return static_cast<int>(out - buffer);
}

int ParseClockField(const char* text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(text[0]) || !digit(text[1]) || text[2] != '\0') return -1;
  const int value = (text[0] - '0') * 10 + (text[1] - '0');
  return value <= 59 ? value : -1;
}

}  // namespace trlog
