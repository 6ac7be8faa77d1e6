// What the tests of faults share: the names a split of GR000000.trc writes,
// the chunks of a recording that makes every split mode write, and what an
// output holds where files stop growing at a size.
#ifndef TRLOG_TESTS_FAULTS_FAULT_FIXTURES_H
#define TRLOG_TESTS_FAULTS_FAULT_FIXTURES_H

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace faults {

using Log = std::vector<std::string>;
// Files by name: relative name -> bytes.
using Files = std::map<std::string, std::string>;

const std::string kRecordingName = "GR000000.trc";
const std::string kBase = "GR000000";
using test::kLogName;
const int kModes[] = {0, 1, 2};

// Two tags, both directions, data with line feeds.
struct Chunk {
  const char* tag;
  const char* direction;
  std::string data;
};
inline const Chunk kChunks[] = {
    {"1", "S", "ls -l\n"},
    {"2", "R", "hello\nworld\n"},
    {"1", "R", std::string(120, 'x') + "\n"},
    {"1", "S", "exit\n"},
};
constexpr int kChunkCount = sizeof kChunks / sizeof kChunks[0];

inline Log LogIn(const std::string& directory) {
  return test::LogMessages(test::ReadFile(test::Join(directory, kLogName)));
}

// The outputs as they are when no file may grow past limit bytes.
inline Files CutTo(const Files& outputs, std::size_t limit) {
  Files cut;
  for (const auto& output : outputs) {
    cut[output.first] = output.second.substr(0, limit);
  }
  return cut;
}

}  // namespace faults

#endif  // TRLOG_TESTS_FAULTS_FAULT_FIXTURES_H
