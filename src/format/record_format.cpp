#include "format/record_format.h"

#include <cstring>

namespace trlog {

void ScrambleBuffer(char* buffer, std::int32_t count) {
  if (count > 0) ScrambleCopy(buffer, buffer, static_cast<std::size_t>(count));
}

namespace {

// Sixteen bytes as one value, for XORs the compiler keeps in vector
// registers; the byte order does not matter to an XOR with the same byte in
// every place.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// The common body: sixteen bytes at a time, then the rest one by one. Loads
// and stores go through memcpy, so that neither side needs any alignment.
__attribute__((always_inline)) inline void ScrambleBody(char* out,
                                                        const char* in,
                                                        std::size_t count) {
  Bytes16 key;
  for (int j = 0; j < 16; ++j) key[j] = kKeyByte;
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    Bytes16 a, b, c, d;
    std::memcpy(&a, in + i, 16);
    std::memcpy(&b, in + i + 16, 16);
    std::memcpy(&c, in + i + 32, 16);
    std::memcpy(&d, in + i + 48, 16);
    a ^= key;
    b ^= key;
    c ^= key;
    d ^= key;
    std::memcpy(out + i, &a, 16);
    std::memcpy(out + i + 16, &b, 16);
    std::memcpy(out + i + 32, &c, 16);
    std::memcpy(out + i + 48, &d, 16);
  }
  for (; i + 16 <= count; i += 16) {
    Bytes16 a;
    std::memcpy(&a, in + i, 16);
    a ^= key;
    std::memcpy(out + i, &a, 16);
  }
  for (; i < count; ++i) out[i] = static_cast<char>(in[i] ^ kKeyByte);
}

#if defined(__i386__) && !defined(__SSE2__)
// The 32-bit build targets processors without SSE2; where the processor has
// it (every one Windows still runs on), its registers do the work.
__attribute__((target("sse2"))) void ScrambleWithSse2(char* out,
                                                      const char* in,
                                                      std::size_t count) {
  ScrambleBody(out, in, count);
}
#endif

}  // namespace

void ScrambleCopy(char* out, const char* in, std::size_t count) {
#if defined(__i386__) && !defined(__SSE2__)
  if (__builtin_cpu_supports("sse2")) {
    ScrambleWithSse2(out, in, count);
    return;
  }
#endif
  ScrambleBody(out, in, count);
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
