// Texts formed in fixed-size buffers that are never written past.
#ifndef TRLOG_BASE_BOUNDED_TEXT_H
#define TRLOG_BASE_BOUNDED_TEXT_H

#include <cstddef>

namespace trlog {

// Every path and stored text of the library lives in a buffer of this
// size, terminating zero included.
constexpr std::size_t kPathBufferSize = 260;

// Fills buffer (size bytes) with zeros and formats into it as snprintf
// does: a text that does not fit is cut and still ends with a zero.
// Returns the length the whole text has; it fits when that is below size.
int FormatBounded(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Copies text into buffer (size bytes, zero-filled first), cut to size - 1
// bytes. Returns true when the whole text fitted.
bool CopyBounded(char* buffer, std::size_t size, const char* text);

// Reads a decimal number as atoi does, without its undefined overflow:
// leading white space, an optional sign, then digits up to the first
// other byte; no digits give 0. Values beyond 32 bits are clamped.
int ParseDecimal(const char* text);

}  // namespace trlog

#endif  // TRLOG_BASE_BOUNDED_TEXT_H
