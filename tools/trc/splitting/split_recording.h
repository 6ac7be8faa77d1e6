// trc split's work on one recording: the library's own split with the
// outputs found before it, the outputs kept open while it runs, and the
// report of what it did.
#ifndef TRC_SPLIT_RECORDING_H
#define TRC_SPLIT_RECORDING_H

#include <string>

namespace trc {

// How a recording is to be split.
struct SplitRequest {
  int mode = 0;          // the library's split mode: 0 tag, 1 stream, 2 plain
  bool append = false;   // add to the outputs of an earlier split
  bool replace = false;  // delete them first
  // --output-dir: takes the place of the recording's directory; empty:
  // beside the recording.
  std::string output_root;
};

// Splits the recording at given (a FILE, not "-") and says what it did.
// Returns the exit status of trc split: 0 split, 1 split with damage or
// another problem logged, 2 not split.
int SplitRecording(const char* command, const std::string& given,
                   const SplitRequest& request);

// The directory the outputs of the recording at given go to, as the
// library keys it; recordings whose names differ only in their extension
// share it; root as SplitRequest's output_root. Empty for "-" or a path
// too long for the library.
std::string SplitOutputDirectory(const std::string& given,
                                 const std::string& root);

}  // namespace trc

#endif  // TRC_SPLIT_RECORDING_H
