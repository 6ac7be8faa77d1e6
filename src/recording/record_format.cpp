#include "recording/record_format.h"

#include <cstring>

namespace trlog {

void ScrambleBuffer(char* buffer, std::int32_t count) {
  if (count > 0) ScrambleCopy(buffer, buffer, static_cast<std::size_t>(count));
}

void ScrambleCopy(char* out, const char* in, std::size_t count) {
  // Eight bytes at a time; the byte order does not matter to an XOR with
  // the same byte in every place.
  const std::uint64_t key = 0x0101010101010101ull * kKeyByte;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + i, 8);
    word ^= key;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < count; ++i) out[i] = static_cast<char>(in[i] ^ kKeyByte);
}

bool FormatRecordingFileName(char (&buffer)[kPathBufferSize],
                             const char* directory, int number, int part) {
  int length = FormatBounded(buffer, sizeof buffer, "%s%cGR%03d%03d.trc",
                             directory, platform::PathSeparator(), number,
                             part);
  if (length >= static_cast<int>(sizeof buffer)) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

bool FormatDefaultDirectory(char (&buffer)[kPathBufferSize]) {
  char root[kPathBufferSize];
  std::memset(root, 0, sizeof root);
  if (!platform::DefaultDirectoryRoot(root, sizeof root)) {
    std::memset(buffer, 0, sizeof buffer);
    return false;
  }
  return FormatBounded(buffer, sizeof buffer, "%s%c%s", root,
                       platform::PathSeparator(), kDefaultDirectoryName) <
         static_cast<int>(sizeof buffer);
}

// The longest header line whose end readers find, "\n\n" included.
constexpr int kLongestHeaderLine = 100;

// Copies version into text as the header line can carry it back: every line
// feed a blank and every "ENCRYPT" "encrypt", so that neither the line's end
// nor its flag is found inside it, cut after the last whole character of
// the code page that keeps it within room bytes. Returns its length.
static int ReadableVersion(char (&text)[kPathBufferSize], const char* version,
                           int room) {
  CopyBounded(text, sizeof text, version);
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') *p = ' ';
  }
  // Byte by byte, as readers search: a trail byte may begin the word too.
  static const char kWord[] = "ENCRYPT";
  for (char* p = std::strstr(text, kWord); p != nullptr;
       p = std::strstr(p, kWord)) {
    for (std::size_t i = 0; i + 1 < sizeof kWord; ++i, ++p) {
      *p = static_cast<char>(*p - 'A' + 'a');
    }
  }
  int length = 0;
  while (text[length] != '\0') {
    const int next =
        length + static_cast<int>(platform::CharacterLength(text + length));
    if (next > room) break;
    length = next;
  }
  return length;
}

int FormatHeaderLine(char (&buffer)[kPathBufferSize],
                     const platform::CalendarTime& utc8, const char* version,
                     int scrambling_flag) {
  const char* kFormat = "TIME=%d-%02d-%02d %02d:%02d:%02d|TRVERSION=%.*s|"
                        "ENCRYPT=%d\n\n";
  // The line without its version text tells how much of the text fits.
  const int bare = FormatBounded(buffer, sizeof buffer, kFormat, utc8.year,
                                 utc8.month, utc8.day, utc8.hour, utc8.minute,
                                 utc8.second, 0, "", scrambling_flag);
  char text[kPathBufferSize];
  const int version_length =
      ReadableVersion(text, version, kLongestHeaderLine - bare);
  return FormatBounded(buffer, sizeof buffer, kFormat, utc8.year, utc8.month,
                       utc8.day, utc8.hour, utc8.minute, utc8.second,
                       version_length, text, scrambling_flag);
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

}  // namespace trlog
