// The header line of a recording, written and read back.
#include "format/header_line.h"

#include <cstring>

namespace trlog {
namespace {

const char* FindBytes(const char* bytes, std::size_t count, const char* text) {
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i + length <= count; ++i) {
    if (std::memcmp(bytes + i, text, length) == 0) return bytes + i;
  }
  return nullptr;
}

// Reads exactly count digits at *text and moves past them.
bool ReadDigits(const char** text, int count, int* value) {
  *value = 0;
  for (int i = 0; i < count; ++i) {
    char c = (*text)[i];
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + (c - '0');
  }
  *text += count;
  return true;
}

bool ReadByte(const char** text, char expected) {
  if (**text != expected) return false;
  ++*text;
  return true;
}

}  // namespace

// The longest header line whose end readers find, "\n\n" included.
constexpr int kLongestHeaderLine = 100;

// Copies version into text as the header line can carry it back: every line
// feed a blank and every "ENCRYPT" "encrypt", so that neither the line's end
// nor its flag is found inside it, cut after the last whole character of
// the code page that keeps it within room bytes. Returns its length.
static int ReadableVersion(char (&text)[kPathBufferSize], const char* version,
                           int room, CharacterLengthFunction character_length) {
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
        length + static_cast<int>(character_length(text + length));
    if (next > room) break;
    length = next;
  }
  return length;
}

int FormatHeaderLine(char (&buffer)[kPathBufferSize],
                     const CalendarTime& utc8, const char* version,
                     int scrambling_flag,
                     CharacterLengthFunction character_length) {
  const char* kFormat = "TIME=%d-%02d-%02d %02d:%02d:%02d|TRVERSION=%.*s|"
                        "ENCRYPT=%d\n\n";
  // The line without its version text tells how much of the text fits.
  const int bare = FormatBounded(buffer, sizeof buffer, kFormat, utc8.year,
                                 utc8.month, utc8.day, utc8.hour, utc8.minute,
                                 utc8.second, 0, "", scrambling_flag);
  char text[kPathBufferSize];
  const int version_length =
      ReadableVersion(text, version, kLongestHeaderLine - bare, character_length);
  return FormatBounded(buffer, sizeof buffer, kFormat, utc8.year, utc8.month,
                       utc8.day, utc8.hour, utc8.minute, utc8.second,
                       version_length, text, scrambling_flag);
}

int FindHeaderLength(const char* bytes, std::size_t count) {
  const char* end = FindBytes(bytes, count, "\n\n");
  return end != nullptr ? static_cast<int>(end - bytes) + 2 : 0;
}

const char* FindFlagKey(const char* bytes, std::size_t count,
                        std::size_t* key_length) {
  const char* key = FindBytes(bytes, count, "ENCRYPT=");
  *key_length = 8;
  if (key == nullptr) {
    key = FindBytes(bytes, count, "ENCRYPT =");
    *key_length = 9;
  }
  return key;
}

bool FindScramblingFlag(const char* bytes, std::size_t count, int* flag) {
  // The number is read within the bytes given, never past them.
  char text[kFirstBlockSize + 1];
  std::memset(text, 0, sizeof text);
  std::size_t key_length = 0;
  const char* key = FindFlagKey(bytes, count, &key_length);
  *flag = 0;
  if (key == nullptr) return false;
  const char* number = key + key_length;
  std::size_t available = count - static_cast<std::size_t>(number - bytes);
  if (available > kFirstBlockSize) available = kFirstBlockSize;
  std::memcpy(text, number, available);
  *flag = ParseDecimal(text);
  return true;
}

void UnscrambleHeaderCopy(char (&copy)[kPathBufferSize], const char* header) {
  CopyBounded(copy, sizeof copy, header);
  // Only the header line counts: a key from its closing "\n\n" on is none.
  const char* line_end = std::strstr(copy, "\n\n");
  const std::size_t count = line_end != nullptr
                                ? static_cast<std::size_t>(line_end - copy)
                                : std::strlen(copy);
  std::size_t key_length = 0;
  const char* key = FindFlagKey(copy, count, &key_length);
  if (key == nullptr) return;

  char* begin = copy + (key - copy) + key_length;
  char* p = begin;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+' || *p == '-') ++p;
  char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == digits) return;  // no number: nothing to change
  std::memset(begin, '0', static_cast<std::size_t>(p - begin));
}

bool ParseHeaderTime(const char* header, CalendarTime* utc8) {
  const char* text = std::strstr(header, "TIME=");
  if (text == nullptr) return false;
  text += 5;
  // The year has no leading zeros and any number of digits.
  int year = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9' && digits < 6; ++text, ++digits) {
    year = year * 10 + (*text - '0');
  }
  CalendarTime time = {};
  time.year = year;
  if (digits == 0 || !ReadByte(&text, '-') ||
      !ReadDigits(&text, 2, &time.month) || !ReadByte(&text, '-') ||
      !ReadDigits(&text, 2, &time.day) || !ReadByte(&text, ' ') ||
      !ReadDigits(&text, 2, &time.hour) || !ReadByte(&text, ':') ||
      !ReadDigits(&text, 2, &time.minute) || !ReadByte(&text, ':') ||
      !ReadDigits(&text, 2, &time.second)) {
    return false;
  }
  if (time.month < 1 || time.month > 12 || time.day < 1 ||
      time.day > DaysInMonth(time.year, time.month) || time.hour > 23 ||
      time.minute > 59 || time.second > 59) {
    return false;
  }
  *utc8 = time;
  return true;
}

}  // namespace trlog
