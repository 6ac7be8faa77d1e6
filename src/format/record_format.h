// The recording format of records: record heads, the limits of their
// fields and the one-byte scrambling. Pure functions; the callers do the I/O.
#ifndef TRLOG_FORMAT_RECORD_FORMAT_H
#define TRLOG_FORMAT_RECORD_FORMAT_H

#include <cstddef>
#include <cstdint>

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

// The largest fields a record head can hold and be read back.
constexpr int kTagLimit = 3;
constexpr int kDirectionLimit = 1;
constexpr int kLengthTextLimit = 5;
constexpr int kRepairedLengthLimit = 4;

// The most data bytes one record holds: the largest length text of
// kLengthTextLimit digits.
constexpr std::uint32_t kLargestRecordData = 99999;

// XORs the first count bytes of buffer with the key byte; a count of zero
// or less changes nothing. Scrambling and descrambling are the same.
void ScrambleBuffer(char* buffer, std::int32_t count);

// Writes count bytes of in, each XORed with the key byte, to out (which may
// be in itself).
void ScrambleCopy(char* out, const char* in, std::size_t count);

// Forms the record head "\xFE\xFF<tag><direction>-<length>-<mm>:<ss>\n".
// Returns the length of the whole head; the head is usable only when that
// is below kPathBufferSize.
int FormatRecordHead(char (&buffer)[kPathBufferSize], const char* tag,
                     const char* direction, int length, int minute,
                     int second);

// A minute or second text of a record head: 0 to 59 from two digits, -1
// for anything else (a damaged head).
int ParseClockField(const char* text);

}  // namespace trlog

#endif  // TRLOG_FORMAT_RECORD_FORMAT_H
