// The one escape of paths, tags and facts for a line of output, and a path
// quoted for the shell.
#include "cli/escaped_text.h"

#include <cstdio>
#include <cstring>

namespace trc {
namespace {

// The length of the UTF-8 character at bytes[at], 0 when none starts there
// (overlong forms, surrogates and code points past U+10FFFF are none).
std::size_t Utf8Length(const std::string& bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void AppendHex(std::string* text, unsigned char byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", byte);
  *text += hex;
}

}  // namespace

std::string EscapedText(const std::string& bytes, bool utf8_only) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const char c = bytes[at];
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHex(&text, byte);
    } else if (byte >= 0x80 && utf8_only) {
      const std::size_t length = Utf8Length(bytes, at);
      const bool c1 =
          length == 2 && byte == 0xC2 &&
          static_cast<unsigned char>(bytes[at + 1]) < 0xA0;
      if (length == 0 || c1) {
        // The second byte of a C1 control is then a stray byte, shown alone
        // as well.
        AppendHex(&text, byte);
        ++at;
      } else {
        text.append(bytes, at, length);
        at += length;
      }
      continue;
    } else {
      text += c;
    }
    ++at;
  }
  return text;
}

std::string EscapedPath(const std::string& path) {
#ifdef _WIN32
  std::string text;
  std::size_t from = 0;
  for (std::size_t slash; (slash = path.find('\\', from)) != std::string::npos;
       from = slash + 1) {
    text += EscapedText(path.substr(from, slash - from), false) + "\\";
  }
  return text + EscapedText(path.substr(from), false);
#else
  return EscapedText(path, true);
#endif
}

bool IsUtf8(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = Utf8Length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string ShellWord(const std::string& path) {
  bool bare = !path.empty();
  for (char c : path) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (c == '\0' ||
        (!letter && !digit && std::strchr("/._-+,:@%=", c) == nullptr)) {
      bare = false;
    }
  }
  // A word of these characters means itself to the shell as it stands.
  if (bare) return path;
  const bool plain = EscapedPath(path) == path;
  std::string word = plain ? "'" : "\"$(printf '";
  for (char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\'') {
      word += "'\\''";
    } else if (plain) {
      word += c;
    } else if (c == '\\' || c == '%' || byte < 0x20 || byte >= 0x7F) {
      // printf's format: its own escapes and conversions written out.
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      word += octal;
    } else {
      word += c;
    }
  }
  return word + (plain ? "'" : "')\"");
}

}  // namespace trc
