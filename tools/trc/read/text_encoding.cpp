// The GBK byte structure is told apart here, so that both builds carry
// and replace the same bytes; the characters themselves come from the
// system: iconv natively, code page 936 through the wide-character
// functions on Windows.
#include "read/text_encoding.h"

#include "cli/escaped_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <iconv.h>
#endif

namespace trc {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::size_t AsciiRunEnd(const char* bytes, std::size_t at, std::size_t count) {
#ifdef __SSE2__
  // 64 bytes at a time, then 16.
  while (at + 64 <= count) {
    const __m128i* chunk = reinterpret_cast<const __m128i*>(bytes + at);
    const __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_loadu_si128(chunk), _mm_loadu_si128(chunk + 1)),
        _mm_or_si128(_mm_loadu_si128(chunk + 2), _mm_loadu_si128(chunk + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
    at += 64;
  }
  while (at + 16 <= count) {
    const int high = _mm_movemask_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
    if (high != 0) return at + static_cast<std::size_t>(__builtin_ctz(high));
    at += 16;
  }
#endif
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (at + 8 <= count) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    if (word & kHighBits) break;
    at += 8;
  }
  while (at < count && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

namespace {


bool IsGbkLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

bool IsGbkTrail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

#ifdef _WIN32

// One run of complete GBK characters; false when the system cannot
// convert all of it.
bool ConvertWithSystem(void*, const char* bytes, std::size_t count,
                       std::string* out) {
  const int length = static_cast<int>(count);
  int wide_length =
      MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
  if (wide_length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, length, &wide[0],
                      wide_length);
  int utf8_length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length,
                                        nullptr, 0, nullptr, nullptr);
  if (utf8_length <= 0) return false;
  std::size_t at = out->size();
  out->resize(at + static_cast<std::size_t>(utf8_length));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, &(*out)[at],
                      utf8_length, nullptr, nullptr);
  return true;
}

void* OpenGbkConverter() { return nullptr; }
void CloseGbkConverter(void*) {}

#else

bool ConvertWithSystem(void* converter, const char* bytes, std::size_t count,
                       std::string* out) {
  if (converter == nullptr) return false;
  iconv_t cd = static_cast<iconv_t>(converter);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const std::size_t start = out->size();
  char* in = const_cast<char*>(bytes);
  std::size_t in_left = count;
  std::size_t capacity = count * 2 + 16;
  out->resize(start + capacity);
  std::size_t written = 0;
  while (in_left > 0) {
    char* to = &(*out)[start + written];
    std::size_t out_left = capacity - written;
    std::size_t result = iconv(cd, &in, &in_left, &to, &out_left);
    written = capacity - out_left;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno != E2BIG) {
      out->resize(start);
      return false;
    }
    capacity *= 2;
    out->resize(start + capacity);
  }
  out->resize(start + written);
  return true;
}

void* OpenGbkConverter() {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

void CloseGbkConverter(void* converter) {
  if (converter != nullptr) iconv_close(static_cast<iconv_t>(converter));
}

#endif

// The length of a well-formed UTF-8 sequence that starts with lead, and
// the range its second byte must lie in; 0 for a byte that starts none.
int Utf8SequenceLength(unsigned char lead, unsigned char* low,
                       unsigned char* high) {
  *low = 0x80;
  *high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) *low = 0xA0;
    if (lead == 0xED) *high = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) *low = 0x90;
    if (lead == 0xF4) *high = 0x8F;
    return 4;
  }
  return 0;
}

}  // namespace

bool ParseEncoding(const std::string& name, Encoding* encoding) {
  std::string lower;
  for (char c : name) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (lower == "gbk" || lower == "cp936") {
    *encoding = Encoding::kGbk;
    return true;
  }
  if (lower == "utf-8" || lower == "utf8") {
    *encoding = Encoding::kUtf8;
    return true;
  }
  return false;
}

TextConverter::TextConverter(Encoding encoding) : encoding_(encoding) {}

TextConverter::~TextConverter() { CloseGbkConverter(converter_); }

void TextConverter::Convert(const char* bytes, std::size_t count,
                            std::string* out) {
  // A carried character is completed by the first bytes of this piece.
  std::string joined;
  if (!carry_.empty()) {
    joined = carry_;
    joined.append(bytes, count);
    carry_.clear();
    bytes = joined.data();
    count = joined.size();
  }
  if (encoding_ == Encoding::kGbk) {
    ConvertGbk(bytes, count, out);
  } else {
    ConvertUtf8(bytes, count, out);
  }
}

void TextConverter::Finish(std::string* out) {
  if (!carry_.empty()) out->append(kReplacement);
  carry_.clear();
}

void TextConverter::ConvertGbkRun(const char* bytes, std::size_t count,
                                  std::string* out) {
  if (count == 0) return;
  // The system's converter is opened for the first text that is not ASCII.
  if (converter_ == nullptr) converter_ = OpenGbkConverter();
  if (ConvertWithSystem(converter_, bytes, count, out)) return;
  // A character the system does not know: convert one at a time.
  std::size_t i = 0;
  while (i < count) {
    std::size_t length =
        static_cast<unsigned char>(bytes[i]) >= 0x81 && i + 1 < count ? 2 : 1;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out->push_back(bytes[i]);
    } else if (!ConvertWithSystem(converter_, bytes + i, length, out)) {
      out->append(kReplacement);
    }
    i += length;
  }
}

void TextConverter::ConvertGbk(const char* bytes, std::size_t count,
                               std::string* out) {
  // Runs of plain ASCII are copied; runs with double-byte characters go to
  // the system whole; bytes that start no character become U+FFFD.
  std::size_t run_start = 0;
  bool run_is_ascii = true;
  auto flush = [&](std::size_t end) {
    if (run_is_ascii) {
      out->append(bytes + run_start, end - run_start);
    } else {
      ConvertGbkRun(bytes + run_start, end - run_start, out);
    }
    run_is_ascii = true;
  };
  std::size_t i = 0;
  while (i < count) {
    i = AsciiRunEnd(bytes, i, count);
    if (i == count) break;
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x80) {  // the euro sign of code page 936
      run_is_ascii = false;
      ++i;
      continue;
    }
    if (IsGbkLead(byte)) {
      if (i + 1 == count) {
        flush(i);
        carry_.assign(1, static_cast<char>(byte));
        return;
      }
      if (IsGbkTrail(static_cast<unsigned char>(bytes[i + 1]))) {
        run_is_ascii = false;
        i += 2;
        continue;
      }
    }
    // 0xFF, or a lead byte without its trail byte: the next byte is read
    // afresh.
    flush(i);
    out->append(kReplacement);
    run_start = ++i;
  }
  flush(count);
}

void TextConverter::ConvertUtf8(const char* bytes, std::size_t count,
                                std::string* out) {
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < count) {
    i = AsciiRunEnd(bytes, i, count);
    if (i == count) break;
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    unsigned char low, high;
    const int length = Utf8SequenceLength(byte, &low, &high);
    int good = 1;  // bytes of the sequence that fit
    for (; length > 0 && good < length; ++good) {
      if (i + good == count) {
        // The sequence goes on in the next piece.
        out->append(bytes + run_start, i - run_start);
        carry_.assign(bytes + i, count - i);
        return;
      }
      const unsigned char next = static_cast<unsigned char>(bytes[i + good]);
      if (good == 1 ? (next < low || next > high)
                    : (next < 0x80 || next > 0xBF)) {
        break;
      }
    }
    if (length > 0 && good == length) {
      i += static_cast<std::size_t>(length);
      continue;
    }
    // One U+FFFD for the longest start of a sequence that went wrong.
    out->append(bytes + run_start, i - run_start);
    out->append(kReplacement);
    i += static_cast<std::size_t>(good);
    run_start = i;
  }
  out->append(bytes + run_start, count - run_start);
}

bool TextConverter::PassesUnchanged(const char* bytes,
                                    std::size_t count) const {
  if (!carry_.empty()) return false;
  std::size_t i = AsciiRunEnd(bytes, 0, count);
  if (encoding_ == Encoding::kGbk) return i == count;
  while (i < count) {
    unsigned char low, high;
    const int length = Utf8SequenceLength(static_cast<unsigned char>(bytes[i]),
                                          &low, &high);
    if (length == 0 || count - i < static_cast<std::size_t>(length)) {
      return false;
    }
    const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (int k = 2; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i = AsciiRunEnd(bytes, i + static_cast<std::size_t>(length), count);
  }
  return true;
}

std::string GbkToUtf8(const std::string& text) {
  TextConverter converter(Encoding::kGbk);
  std::string out;
  converter.Convert(text.data(), text.size(), &out);
  converter.Finish(&out);
  return out;
}

std::string Printable(const std::string& bytes) {
  return EscapedText(GbkToUtf8(bytes), true);
}

std::string PathForJson(const std::string& path) {
#ifdef _WIN32
  return GbkToUtf8(path);
#else
  return path;
#endif
}

}  // namespace trc
