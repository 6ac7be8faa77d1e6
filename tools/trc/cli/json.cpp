#include "cli/json.h"

#include "cli/escaped_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace trc {

JsonEscapes::JsonEscapes() : length(), text() {
  static const char kHex[] = "0123456789abcdef";
  auto set = [this](int byte, const char* escape, unsigned char count) {
    for (unsigned char i = 0; i < count; ++i) text[byte][i] = escape[i];
    length[byte] = count;
  };
  for (int byte = 0; byte < 0x20; ++byte) {
    const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4],
                            kHex[byte & 15]};
    set(byte, escape, 6);
  }
  set(0x7F, "\\u007f", 6);
  set('"', "\\\"", 2);
  set('\\', "\\\\", 2);
  set('\b', "\\b", 2);
  set('\f', "\\f", 2);
  set('\n', "\\n", 2);
  set('\r', "\\r", 2);
  set('\t', "\\t", 2);
}

const JsonEscapes kJsonEscapes;

namespace {

#ifdef __SSE2__

constexpr std::size_t kChunk = 16;

// A bit for each byte of the chunk at bytes that needs an escape: below
// 0x20, '"', '\\' and DEL. The chunk is copied to to meanwhile.
inline unsigned EscapesIn(const char* bytes, char* to) {
  const __m128i chunk =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);
  const __m128i control =
      _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(0x1F)), chunk);
  const __m128i quote = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'));
  const __m128i slash = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'));
  const __m128i del = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x7F));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
      _mm_or_si128(control, quote), _mm_or_si128(slash, del))));
}

inline std::size_t FirstMarked(unsigned hits) {
  return static_cast<std::size_t>(__builtin_ctz(hits));
}

#else

constexpr std::size_t kChunk = 8;

// A high bit in each byte of the word at bytes that needs an escape (a
// byte equal to one makes its XOR zero); bytes above the lowest such one
// may be marked falsely, the lowest is always right. The word is copied to
// to meanwhile.
inline std::uint64_t EscapesIn(const char* bytes, char* to) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  std::memcpy(to, &word, sizeof word);
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t slash = word ^ (kOnes * '\\');
  const std::uint64_t del = word ^ (kOnes * 0x7F);
  return (((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
          ((slash - kOnes) & ~slash) | ((del - kOnes) & ~del)) &
         kHigh;
}

// The index of the lowest marked byte of a nonzero EscapesIn (the word
// read in the machine's byte order).
inline std::size_t FirstMarked(std::uint64_t hits) {
  unsigned char marks[sizeof hits];
  std::memcpy(marks, &hits, sizeof hits);
  std::size_t index = 0;
  while ((marks[index] & 0x80) == 0) ++index;
  return index;
}

#endif

static_assert(JsonTextCapacity(0) >= kChunk, "room for a chunk past the end");

}  // namespace

std::size_t WriteJsonText(const char* utf8, std::size_t count, char* to) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
  char* const begin = to;
  std::size_t at = 0;
  while (at < count) {
    if (count - at >= kChunk) {
      // The chunk is copied whole; what follows its first escape is
      // written over next.
      const auto hits = EscapesIn(utf8 + at, to);
      if (hits == 0) {
        at += kChunk;
        to += kChunk;
        continue;
      }
      const std::size_t plain = FirstMarked(hits);
      at += plain;
      to += plain;
    } else if (kJsonEscapes.length[bytes[at]] == 0) {
      *to++ = utf8[at++];
      continue;
    }
    // The escapes that follow one another, as control bytes often do.
    do {
      const unsigned char byte = bytes[at++];
      std::memcpy(to, kJsonEscapes.text[byte], 6);  // the table has room
      to += kJsonEscapes.length[byte];
    } while (at < count && kJsonEscapes.length[bytes[at]] != 0);
  }
  return static_cast<std::size_t>(to - begin);
}

void AppendJsonString(std::string* out, const char* utf8, std::size_t count) {
  const std::size_t start = out->size();
  out->resize(start + JsonTextCapacity(count) + 2);
  (*out)[start] = '"';
  const std::size_t length = WriteJsonText(utf8, count, &(*out)[start + 1]);
  (*out)[start + 1 + length] = '"';
  out->resize(start + length + 2);
}

void AppendJsonFile(std::string* out, const std::string& path,
                    const char* colon, const char* comma) {
  *out += "\"file\"";
  *out += colon;
  if (IsUtf8(path)) {
    // C1 controls, which JSON lets stand, as \u0080 to \u009f: the
    // escapes before them are ASCII, so each 0xC2 there leads a character.
    std::string text;
    AppendJsonString(&text, path);
    for (std::size_t at = 0; at < text.size(); ++at) {
      const unsigned char next =
          at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
      if (static_cast<unsigned char>(text[at]) == 0xC2 && next >= 0x80 &&
          next < 0xA0) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", next);
        *out += escape;
        ++at;
      } else {
        *out += text[at];
      }
    }
    return;
  }
  AppendJsonString(out, EscapedText(path, true));
  *out += comma;
  *out += "\"file_bytes\"";
  *out += colon;
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  *out += '"';
  for (std::size_t at = 0; at < path.size(); at += 3) {
    const std::size_t left = path.size() - at;
    std::uint32_t group = static_cast<unsigned char>(path[at]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(path[at + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(path[at + 2]);
    *out += kDigits[(group >> 18) & 63];
    *out += kDigits[(group >> 12) & 63];
    *out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    *out += left > 2 ? kDigits[group & 63] : '=';
  }
  *out += '"';
}

}  // namespace trc
