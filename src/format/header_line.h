// The header line of a recording, "TIME=...|TRVERSION=...|ENCRYPT=...\n\n":
// how the recorder writes it and how readers take it apart.
#ifndef TRLOG_FORMAT_HEADER_LINE_H
#define TRLOG_FORMAT_HEADER_LINE_H

#include <cstddef>

#include "base/bounded_text.h"
#include "base/calendar.h"

namespace trlog {

// The header line must end within this many bytes of the file.
constexpr std::size_t kFirstBlockSize = 100;

// The number of bytes (1 or more) of the character of the system's code
// page that starts at text.
using CharacterLengthFunction = std::size_t (*)(const char* text);

// Forms the header line "TIME=...|TRVERSION=...|ENCRYPT=...\n\n" for the
// given UTC+8 time, so that readers always find its end and its flag: in
// the version text line feeds become blanks and "ENCRYPT" "encrypt", and
// the text is cut at a character boundary so that the line is at most 100
// bytes, character_length telling the length of the character at a byte.
// Returns the line's length.
int FormatHeaderLine(char (&buffer)[kPathBufferSize],
                     const CalendarTime& utc8, const char* version,
                     int scrambling_flag,
                     CharacterLengthFunction character_length);

// The header line as the splitting side reads it back.
struct RecordingHeader {
  char text[kFirstBlockSize + 1];  // up to and with the first "\n\n"
  int length;                      // where the records begin; 0: no header
  int scrambling_flag;
  bool flag_found;  // "ENCRYPT=" or "ENCRYPT =" was among the bytes read
};

// The offset just past the first "\n\n" among the count bytes, or 0 when
// there is none.
int FindHeaderLength(const char* bytes, std::size_t count);

// The flag's key among the count bytes: the first "ENCRYPT=", or the first
// "ENCRYPT =" when that is absent; null when neither is there. key_length
// is set to the key's length.
const char* FindFlagKey(const char* bytes, std::size_t count,
                        std::size_t* key_length);

// Reads the scrambling flag from the count bytes: the number after the
// flag's key. Returns false when there is no key (the flag is then 0).
bool FindScramblingFlag(const char* bytes, std::size_t count, int* flag);

// The header line for a new descrambled copy: the header with the number
// after its flag's key before the closing "\n\n" turned into zeros byte for
// byte (leading blanks, sign and digits), so it reads back as unscrambled
// and keeps its length. A header without a number there stays as it is.
void UnscrambleHeaderCopy(char (&copy)[kPathBufferSize], const char* header);

// Reads "TIME=YYYY-MM-DD hh:mm:ss" from a header text. False when it is
// missing or is no valid date and time.
bool ParseHeaderTime(const char* header, CalendarTime* utc8);

}  // namespace trlog

#endif  // TRLOG_FORMAT_HEADER_LINE_H
