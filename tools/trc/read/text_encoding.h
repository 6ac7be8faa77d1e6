// Record data and messages to UTF-8: from GBK (code page 936, in which the
// recordings and the library's messages are made) or from UTF-8 itself,
// with every byte that is no character of the encoding shown as U+FFFD.
#ifndef TRC_TEXT_ENCODING_H
#define TRC_TEXT_ENCODING_H

#include <cstddef>
#include <string>

namespace trc {

enum class Encoding { kGbk, kUtf8 };

// "gbk" (also "cp936") or "utf-8" (also "utf8"), in any case.
bool ParseEncoding(const std::string& name, Encoding* encoding);

// Converts a byte stream that arrives in pieces, such as the records of
// one direction. A character whose bytes fall into two pieces is carried
// over and converted whole with the next piece.
class TextConverter {
 public:
  explicit TextConverter(Encoding encoding);
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  // Appends the UTF-8 text of count bytes to out, keeping back a last
  // character that is not complete yet.
  void Convert(const char* bytes, std::size_t count, std::string* out);

  // True when count bytes would convert to themselves: nothing carried,
  // and valid UTF-8 with no character cut at the end (ASCII for GBK). They
  // may then be used as they are, with nothing carried after them.
  bool PassesUnchanged(const char* bytes, std::size_t count) const;

  // Appends U+FFFD for a character left incomplete at the end.
  void Finish(std::string* out);

  // True while bytes of a character are kept back.
  bool HasCarry() const { return !carry_.empty(); }

  // Exchanges the bytes kept back with *carry, so that one converter can
  // serve many streams, each keeping only its own few carried bytes.
  void SwapCarry(std::string* carry) { carry_.swap(*carry); }

 private:
  void ConvertGbk(const char* bytes, std::size_t count, std::string* out);
  void ConvertUtf8(const char* bytes, std::size_t count, std::string* out);
  void ConvertGbkRun(const char* bytes, std::size_t count, std::string* out);

  Encoding encoding_;
  std::string carry_;
  void* converter_ = nullptr;  // the C library's, natively
};

// The end of the run of bytes below 0x80 that starts at bytes[at], or
// count: many bytes at a time, as most terminal data is ASCII.
std::size_t AsciiRunEnd(const char* bytes, std::size_t at, std::size_t count);

// A whole GBK text (a message of the library) as UTF-8.
std::string GbkToUtf8(const std::string& text);

// GBK bytes (a tag, a field of a record head) for a terminal: as UTF-8,
// escaped as EscapedText escapes them (cli/escaped_text.h).
std::string Printable(const std::string& bytes);

// A path for JSON: natively its bytes as they are (the JSON writer names
// one that is not UTF-8 by its bytes); on Windows, where paths are in the
// ANSI code page, as UTF-8.
std::string PathForJson(const std::string& path);

}  // namespace trc

#endif  // TRC_TEXT_ENCODING_H
