// JSON text for the tool's machine-readable output.
#ifndef TRC_JSON_H
#define TRC_JSON_H

#include <cstddef>
#include <string>

namespace trc {

// The escape of each byte inside a JSON string: '"' and '\\' escaped,
// \b \f \n \r \t by name, every other control character (and DEL) as
// \u00XX; length 0 for a byte that stands for itself.
struct JsonEscapes {
  unsigned char length[256];
  char text[256][6];
  JsonEscapes();
};
extern const JsonEscapes kJsonEscapes;

// The room WriteJsonText needs for count bytes: six for each at most, and
// a chunk of 16 it may write past its end.
constexpr std::size_t JsonTextCapacity(std::size_t count) {
  return count * 6 + 16;
}

// Writes the inside of the JSON string of utf8 (no quotes) to to, which
// has room for JsonTextCapacity(count) bytes; the bytes that stand for
// themselves go 16 or 8 at a time. Returns the bytes written.
std::size_t WriteJsonText(const char* utf8, std::size_t count, char* to);

// utf8 as a JSON string with its quotes, appended to out.
void AppendJsonString(std::string* out, const char* utf8, std::size_t count);

inline void AppendJsonString(std::string* out, const std::string& utf8) {
  AppendJsonString(out, utf8.data(), utf8.size());
}

// The members that name a file, appended to out: "file" with path when
// it is UTF-8 (C1 controls as \u0080 to \u009f); else "file" with its
// escaped form (EscapedText, as the lines of text show it natively) and
// "file_bytes" with its bytes in base64. colon
// and comma are what the caller's object puts after a key and between
// members.
void AppendJsonFile(std::string* out, const std::string& path,
                    const char* colon, const char* comma);

}  // namespace trc

#endif  // TRC_JSON_H
