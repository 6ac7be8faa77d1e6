#include "json.h"

namespace trc {
namespace {

// For each byte: 0 when it stands for itself, else the letter of its
// escape ('u' for \u00XX).
struct EscapeTable {
  char letter[256];
  EscapeTable() : letter() {
    for (int byte = 0; byte < 0x20; ++byte) letter[byte] = 'u';
    letter[0x7F] = 'u';
    letter['"'] = '"';
    letter['\\'] = '\\';
    letter['\b'] = 'b';
    letter['\f'] = 'f';
    letter['\n'] = 'n';
    letter['\r'] = 'r';
    letter['\t'] = 't';
  }
};

const EscapeTable kEscapes;

}  // namespace

std::size_t WriteJsonString(const char* utf8, std::size_t count, char* to) {
  static const char kHex[] = "0123456789abcdef";
  char* const begin = to;
  *to++ = '"';
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = static_cast<unsigned char>(utf8[i]);
    const char letter = kEscapes.letter[byte];
    if (letter == 0) {
      *to++ = static_cast<char>(byte);
      continue;
    }
    *to++ = '\\';
    *to++ = letter;
    if (letter == 'u') {
      *to++ = '0';
      *to++ = '0';
      *to++ = kHex[byte >> 4];
      *to++ = kHex[byte & 15];
    }
  }
  *to++ = '"';
  return static_cast<std::size_t>(to - begin);
}

void AppendJsonString(std::string* out, const char* utf8, std::size_t count) {
  const std::size_t start = out->size();
  out->resize(start + JsonStringCapacity(count));
  out->resize(start + WriteJsonString(utf8, count, &(*out)[start]));
}

}  // namespace trc
