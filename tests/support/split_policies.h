// Splits through either output policy, as the library splits (outputs
// reopened for every record) and as the tool splits (kept open and
// buffered), and the outputs a split of GR000000.trc leaves.
#ifndef TRLOG_TESTS_SPLIT_POLICIES_H
#define TRLOG_TESTS_SPLIT_POLICIES_H

#include <map>
#include <string>
#include <vector>

#include "split/output_files.h"
#include "split/split_entry.h"
#include "support/test_support.h"

namespace test {

enum class Policy { kReopening, kKeeping };
constexpr Policy kPolicies[] = {Policy::kReopening, Policy::kKeeping};

inline const char* PolicyName(Policy policy) {
  return policy == Policy::kReopening ? "reopening" : "keeping";
}

// The split of TrSplitFile on a writable copy of path, with its outputs
// reached through the policy.
inline int SplitWith(Policy policy, const std::string& path, int mode) {
  WritableText buffer(path);
  if (policy == Policy::kReopening) {
    trlog::ReopeningOutputFiles files;
    return trlog::SplitFile(buffer.get(), mode, &files, nullptr);
  }
  trlog::KeepingOutputFiles files;
  return trlog::SplitFile(buffer.get(), mode, &files, nullptr);
}

// The files in the output directory of GR000000.trc in directory: name ->
// bytes.
inline std::map<std::string, std::string> OutputsIn(
    const std::string& directory) {
  std::map<std::string, std::string> outputs;
  const std::string base = Join(directory, "GR000000");
  for (const std::string& name : ListDirectory(base)) {
    outputs[name] = ReadFile(Join(base, name));
  }
  return outputs;
}

}  // namespace test

#endif  // TRLOG_TESTS_SPLIT_POLICIES_H
