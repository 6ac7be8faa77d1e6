// The JSON text of record data, which the asciicast and list write: plain
// bytes are copied many at a time, so every place of an escape within and
// across those chunks is checked against escaping byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/json.h"

namespace {

std::string EscapedByteByByte(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", byte);
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string Escaped(const std::string& text) {
  std::vector<char> out(trc::JsonTextCapacity(text.size()));
  return std::string(out.data(),
                     trc::WriteJsonText(text.data(), text.size(), out.data()));
}

TEST(WriteJsonText, EscapesEveryByteThatNeedsItWhereverItLies) {
  // Bytes next to those that need escapes (0x1F/0x20, 0x7E/0x7F/0x80) and
  // UTF-8's high bytes, which stand for themselves.
  const std::string specials[] = {"\"", "\\", std::string(1, '\0'), "\x1f",
                                  "\x7f", "\n", "\x1b", "\t"};
  const std::string plain[] = {" ", "~", "\x80", "\xff", "#", "]"};
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string base(length, 'a');
    for (std::size_t i = 0; i < length; ++i) {
      base[i] = plain[i % 6][0];
    }
    EXPECT_EQ(Escaped(base), EscapedByteByByte(base)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const std::string& special : specials) {
        std::string text = base;
        text[at] = special[0];
        ASSERT_EQ(Escaped(text), EscapedByteByByte(text))
            << "length " << length << ", byte " << int(special[0]) << " at "
            << at;
        // A second escape further on, and a run of them.
        if (at + 9 < length) text[at + 9] = '"';
        for (std::size_t i = at; i < length && i < at + 3; ++i) {
          text[i] = special[0];
        }
        ASSERT_EQ(Escaped(text), EscapedByteByByte(text))
            << "length " << length << ", byte " << int(special[0]) << " at "
            << at;
      }
    }
  }
  const std::string all_bytes = [] {
    std::string bytes;
    for (int round = 0; round < 3; ++round) {
      for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    }
    return bytes;
  }();
  EXPECT_EQ(Escaped(all_bytes), EscapedByteByByte(all_bytes));
}

}  // namespace
