// Recordings written byte by byte for the split tests: a header line, record
// heads and records in the recording format, and lines of a per-tag file.
#ifndef TRLOG_TESTS_RECORDING_FIXTURES_H
#define TRLOG_TESTS_RECORDING_FIXTURES_H

#include <string>

#include "base/bounded_text.h"

namespace test {

// A header line as the recording side writes it, with this flag text.
inline std::string HeaderLine(const std::string& flag) {
  return "TIME=2024-02-29 23:59:58|TRVERSION=fixture|ENCRYPT=" + flag +
         "\n\n";
}

inline std::string Head(const std::string& tag, const std::string& direction,
                        const std::string& length_text,
                        const std::string& minute = "05",
                        const std::string& second = "07") {
  return "\xFE\xFF" + tag + direction + "-" + length_text + "-" + minute +
         ":" + second + "\n";
}

// A sound record as the recording side writes it.
inline std::string Record(const std::string& tag, const std::string& direction,
                          const std::string& data,
                          const std::string& minute = "05",
                          const std::string& second = "07") {
  return Head(tag, direction, std::to_string(data.size()), minute, second) +
         data + "\n\n";
}

// One record in a per-tag file.
inline std::string TagLine(const std::string& direction,
                           const std::string& length_text,
                           const std::string& data,
                           const std::string& minute = "05",
                           const std::string& second = "07") {
  return direction + "-" + length_text + "-" + minute + ":" + second + "\n" +
         data + "\n\n";
}

inline std::string TagLine(const std::string& direction,
                           const std::string& data) {
  return TagLine(direction, std::to_string(data.size()), data);
}

// A message of the library with its numbers filled in.
inline std::string Numbered(const char* format, int number, int bytes = 0) {
  char text[200];
  trlog::FormatBounded(text, sizeof text, format, number, bytes);
  return text;
}

}  // namespace test

#endif  // TRLOG_TESTS_RECORDING_FIXTURES_H
