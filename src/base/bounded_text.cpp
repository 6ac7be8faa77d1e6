#include "base/bounded_text.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace trlog {

int FormatBounded(char* buffer, std::size_t size, const char* format, ...) {
  std::memset(buffer, 0, size);
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  if (length < 0) {
    // An encoding error leaves no usable text.
    buffer[0] = '\0';
    return static_cast<int>(size);
  }
  return length;
}

bool CopyBounded(char* buffer, std::size_t size, const char* text) {
  std::memset(buffer, 0, size);
  std::size_t length = std::strlen(text);
  bool fits = length < size;
  if (!fits) length = size - 1;
  std::memcpy(buffer, text, length);
  return fits;
}

int ParseDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) {
      value = static_cast<long long>(INT_MAX) + 1;
    }
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

}  // namespace trlog
