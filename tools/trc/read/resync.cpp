// Reading on past damage: the search for the next record a reader can take.
#include "read/resync.h"

#include <cstring>
#include <vector>

namespace trc {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads count bytes at offset; fewer at the end of the file.
std::uint32_t ReadAt(trlog::reading::RecordReader* reader, std::int64_t offset,
                     char* bytes, std::uint32_t count) {
  reader->Seek(offset);
  std::uint32_t got = 0;
  if (!reader->Read(bytes, count, &got)) return 0;
  return got;
}

// The longest head: marker, 3 tag bytes, direction, "-", 5 digits, "-",
// "mm:ss", line feed.
constexpr std::size_t kLongestHead = 2 + 3 + 1 + 1 + 5 + 1 + 5 + 1;

}  // namespace

std::uint32_t ReadableHeadLength(const char* bytes, std::size_t count,
                                 std::uint32_t* data_length) {
  if (count < 2 || static_cast<unsigned char>(bytes[0]) != 0xFE ||
      static_cast<unsigned char>(bytes[1]) != 0xFF) {
    return 0;
  }
  std::size_t at = 2;
  // The tag: up to three bytes before the direction; a marker pair cannot
  // begin it (the first of a doubled marker begins no record).
  if (count >= 4 && static_cast<unsigned char>(bytes[2]) == 0xFE &&
      static_cast<unsigned char>(bytes[3]) == 0xFF) {
    return 0;
  }
  std::size_t tag = 0;
  while (at < count && bytes[at] != 'S' && bytes[at] != 'R') {
    if (++tag > 3) return 0;
    ++at;
  }
  if (at + 2 > count || bytes[at + 1] != '-') return 0;
  at += 2;
  std::uint32_t length = 0;
  std::size_t digits = 0;
  while (at < count && IsDigit(bytes[at])) {
    if (++digits > 5) return 0;
    length = length * 10 + static_cast<std::uint32_t>(bytes[at] - '0');
    ++at;
  }
  if (digits == 0 || at + 7 > count || bytes[at] != '-' ||
      !IsDigit(bytes[at + 1]) || !IsDigit(bytes[at + 2]) ||
      bytes[at + 3] != ':' || !IsDigit(bytes[at + 4]) ||
      !IsDigit(bytes[at + 5]) || bytes[at + 6] != '\n') {
    return 0;
  }
  *data_length = length;
  return static_cast<std::uint32_t>(at + 7) + length + 2;
}

std::int64_t FindNextRecord(trlog::reading::RecordReader* reader, std::int64_t from,
                            std::int64_t size) {
  const std::int64_t saved = reader->Position();
  constexpr std::uint32_t kChunk = 64 * 1024;
  std::vector<char> chunk(kChunk);
  std::int64_t found = -1;
  for (std::int64_t base = from + 1; base + 2 <= size && found < 0;) {
    const std::uint32_t got = ReadAt(reader, base, chunk.data(), kChunk);
    if (got < 2) break;
    for (std::uint32_t i = 0; i + 1 < got; ++i) {
      if (static_cast<unsigned char>(chunk[i]) != 0xFE ||
          static_cast<unsigned char>(chunk[i + 1]) != 0xFF) {
        continue;
      }
      const std::int64_t marker = base + i;
      char head[kLongestHead];
      const std::uint32_t head_got = ReadAt(reader, marker, head, sizeof head);
      std::uint32_t data_length = 0;
      const std::uint32_t length =
          ReadableHeadLength(head, head_got, &data_length);
      if (length == 0 || marker + length > size) continue;
      // The trailer, then a marker or the end of the file.
      char after[4];
      const std::uint32_t after_got =
          ReadAt(reader, marker + length - 2, after, sizeof after);
      if (after_got < 2 || after[0] != '\n' || after[1] != '\n') continue;
      if (after_got == 2 ||
          (after_got == 4 && static_cast<unsigned char>(after[2]) == 0xFE &&
           static_cast<unsigned char>(after[3]) == 0xFF)) {
        found = marker;
        break;
      }
    }
    // The next chunk begins at this one's last byte, which may be a
    // marker's first.
    base += got - 1;
    if (got < kChunk) break;
  }
  reader->Seek(saved);
  return found;
}

}  // namespace trc
