// Splits of small recordings in the tests of the split: write a recording,
// split it, and collect its outputs and log entries.
#ifndef TRLOG_TESTS_SPLIT_SPLIT_OUTCOME_H
#define TRLOG_TESTS_SPLIT_SPLIT_OUTCOME_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/bounded_text.h"
#include "files/messages.h"
#include "format/record_format.h"
#include "support/library_loader.h"
#include "support/recording_fixtures.h"
#include "support/test_support.h"
#include "trlog.h"

namespace split_outcome {

using Files = std::map<std::string, std::string>;
using Log = std::vector<std::string>;
using test::HeaderLine;
using test::kLogName;
namespace msg = trlog::messages;

const std::string kName = "GR001000.trc";
const std::string kBase = "GR001000";  // the base name of kName
using test::kLogName;
// Stands in an expected log for the not-scrambled message, which carries
// the source path of the run.
const std::string kNotScrambledEntry = "<not scrambled>";

// The name of an output file of kName.
inline std::string Out(const std::string& suffix) { return kBase + suffix + ".trc"; }

// The path as the scanner holds it: upper-cased on Windows only.
inline std::string SplitPath(const std::string& path) {
  return test::AsLibraryNamesIt(path);
}

inline std::string NotScrambledMessage(const std::string& path) {
  char text[600];
  trlog::FormatBounded(text, sizeof text, msg::kSourceNotScrambled,
                       SplitPath(path).c_str());
  return text;
}

struct Outcome {
  int result = -1;
  Files outputs;  // the files of the output directory
  Log log;
};

// Splits the file at path and collects what the split left behind.
inline Outcome SplitAt(const std::string& path, int mode,
                int(TRLOG_CALL* split)(char*, int) = nullptr,
                bool still_recording = false) {
  test::WritableText buffer(path);
  Outcome outcome;
  outcome.result = split != nullptr ? split(buffer.get(), mode)
                                    : TrSplitFile(buffer.get(), mode);
  const std::size_t separator = path.rfind(test::Separator());
  const std::string directory = path.substr(0, separator);
  // The output directory is named after the base name.
  const std::string file_name = SplitPath(path.substr(separator + 1));
  const std::string outputs =
      test::Join(directory, file_name.substr(0, file_name.rfind('.')));
  outcome.outputs = test::ReadDirectoryFiles(outputs);
  outcome.log =
      test::LogMessages(test::ReadFile(test::Join(directory, kLogName)));
#ifdef _WIN32
  // No handle stays open: the source opens without sharing again.
  if (!still_recording) EXPECT_TRUE(test::ExclusiveHold(path).held());
#else
  (void)still_recording;
#endif
  for (std::string& entry : outcome.log) {
    if (entry == NotScrambledMessage(path)) entry = kNotScrambledEntry;
  }
  return outcome;
}

// Writes a recording of the header line and the records (scrambled when
// the flag is 1) and splits it.
inline Outcome SplitRecording(const test::ScratchDirectory& scratch,
                       const std::string& flag, const std::string& records,
                       int mode) {
  const bool scrambled = flag == "1";
  test::WriteFile(scratch / kName,
                  HeaderLine(flag) +
                      (scrambled ? test::Xor(records, trlog::kKeyByte)
                                 : records));
  Outcome outcome = SplitAt(scratch / kName, mode);
  // A split writes nothing outside its output directory and the log.
  for (const std::string& name : test::ListDirectory(scratch.path())) {
    EXPECT_TRUE(name == kName || name == kBase || name == kLogName) << name;
  }
  return outcome;
}

}  // namespace split_outcome

#endif  // TRLOG_TESTS_SPLIT_SPLIT_OUTCOME_H
