// The recording file format: file names, the header line, record heads and
// the one-byte scrambling. Pure functions; the callers do the I/O.
#ifndef TRLOG_RECORDING_RECORD_FORMAT_H
#define TRLOG_RECORDING_RECORD_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "base/bounded_text.h"

namespace trlog {

// The key byte every scrambled record byte is XORed with: a build setting
// (the CMake cache variable TRLOG_KEY_BYTE). Writer and reader must agree.
constexpr unsigned char kKeyByte = TRLOG_KEY_BYTE;
static_assert(kKeyByte != 0, "the key byte must not be zero");

// The two bytes that begin every record.
constexpr unsigned char kMarkerFirst = 0xFE;
constexpr unsigned char kMarkerSecond = 0xFF;

// Only this value of the scrambling flag scrambles records.
constexpr int kScrambled = 1;

// The version text written when TrSetMonitor is given none.
constexpr const char* kDefaultVersion = "unknow";

// The last component of the default recording directory.
constexpr const char* kDefaultDirectoryName = "TRLogPC";

// XORs the first count bytes of buffer with the key byte; a count of zero
// or less changes nothing. Scrambling and descrambling are the same.
void ScrambleBuffer(char* buffer, std::int32_t count);

// Writes count bytes of in, each XORed with the key byte, to out (which may
// be in itself).
void ScrambleCopy(char* out, const char* in, std::size_t count);

// Forms "<directory><sep>GR<number:03><part:03>.trc" in a path buffer.
// Returns false, leaving an empty text, when the name does not fit.
bool FormatRecordingFileName(char (&buffer)[kPathBufferSize],
                             const char* directory, int number, int part);

// Forms the default recording directory ("C:\TRLogPC" on Windows,
// "$HOME/TRLogPC" natively). Returns false when it does not fit the path
// buffer, which then holds it cut.
bool FormatDefaultDirectory(char (&buffer)[kPathBufferSize]);

// Forms the header line "TIME=...|TRVERSION=...|ENCRYPT=...\n\n" for the
// given UTC+8 time, so that readers always find its end and its flag: in
// the version text line feeds become blanks and "ENCRYPT" "encrypt", and
// the text is cut at a character boundary so that the line is at most 100
// bytes. Returns the line's length.
int FormatHeaderLine(char (&buffer)[kPathBufferSize],
                     const platform::CalendarTime& utc8, const char* version,
                     int scrambling_flag);

// Forms the record head "\xFE\xFF<tag><direction>-<length>-<mm>:<ss>\n".
// Returns the length of the whole head; the head is usable only when that
// is below kPathBufferSize.
int FormatRecordHead(char (&buffer)[kPathBufferSize], const char* tag,
                     const char* direction, int length, int minute,
                     int second);

}  // namespace trlog

#endif  // TRLOG_RECORDING_RECORD_FORMAT_H
