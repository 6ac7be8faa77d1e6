// Text that goes on one line of a terminal or of a line-oriented output
// (paths, tags, session facts): every byte that could move the cursor,
// start a control sequence or end the line written as an escape.
#ifndef TRC_ESCAPED_TEXT_H
#define TRC_ESCAPED_TEXT_H

#include <string>

namespace trc {

// bytes with a backslash as \\, line feed, carriage return and tab as \n,
// \r and \t, and every other control byte (C0 and DEL) as \xHH. With
// utf8_only, each byte of a C1 control (U+0080 to U+009F) and each byte
// that is no part of a UTF-8 character is \xHH too. Every escape stands
// for one byte, so the bytes can be told back from the text.
std::string EscapedText(const std::string& bytes, bool utf8_only);

// A path so escaped: natively its bytes are UTF-8 or else escaped; on
// Windows they are in the ANSI code page and the backslashes between
// its parts stay as they are.
std::string EscapedPath(const std::string& path);

// True when bytes are UTF-8 throughout.
bool IsUtf8(const std::string& bytes);

// path as a word of a POSIX shell: as it is when it holds only letters,
// digits and / . _ - + , : @ % =; else in single quotes ('\'' for a quote),
// or, when it holds bytes EscapedPath escapes, "$(printf '...')" with
// those bytes in octal, so that the command line stays one line of
// plain text.
std::string ShellWord(const std::string& path);

}  // namespace trc

#endif  // TRC_ESCAPED_TEXT_H
