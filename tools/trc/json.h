// JSON text for the tool's machine-readable output.
#ifndef TRC_JSON_H
#define TRC_JSON_H

#include <cstddef>
#include <string>

namespace trc {

// The most bytes the JSON string of count bytes takes, quotes included.
constexpr std::size_t JsonStringCapacity(std::size_t count) {
  return count * 6 + 2;
}

// Writes utf8 as a JSON string with its quotes into to, which has room for
// JsonStringCapacity(count) bytes: '"' and '\\' escaped, \b \f \n \r \t by
// name, every other control character as \u00XX. Returns the bytes
// written.
std::size_t WriteJsonString(const char* utf8, std::size_t count, char* to);

// The same appended to out.
void AppendJsonString(std::string* out, const char* utf8, std::size_t count);

inline void AppendJsonString(std::string* out, const std::string& utf8) {
  AppendJsonString(out, utf8.data(), utf8.size());
}

}  // namespace trc

#endif  // TRC_JSON_H
