// trc cat's writing of record data: the typed lines of sent data, and a
// whole recording written at once in large blocks.
#include "record_data/data_writer.h"

#include <cstdio>
#include <string>

#include "cli/console.h"

namespace trc {
namespace {

// The buffer of standard output when it is no terminal.
constexpr std::size_t kOutputBlock = 256 * 1024;

}  // namespace

int WriteRecordData(const char* command, const std::string& path,
                    const Arguments& arguments, const RecordFilter& filter) {
  int status = 0;
  Recording recording;
  std::string note;
  if (!OpenRecording(command, path, &recording, &note, &status) ||
      !FindGivenTags(command, recording, arguments, &status)) {
    return status;
  }
  // The data goes out in large blocks, not a write per record, unless a
  // terminal shows it.
  // (The buffer outlives main: standard output is flushed after it.)
  static char block[kOutputBlock];
  if (!IsTerminal(stdout)) std::setvbuf(stdout, block, _IOFBF, sizeof block);
  DataWriter writer(filter);
  // Typed input reads as lines on a terminal, where its bytes overwrite
  // each other, or when asked for; --raw keeps the bytes.
  if (filter.direction == "S" && !arguments.Has("--raw") &&
      (arguments.Has("--typed") || IsTerminal(stdout))) {
    writer.WriteTyped(ReadSessionSetup(recording, SessionOptions()).encoding);
  }
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &writer);
  writer.Finish();
  if (std::fflush(stdout) != 0 || writer.failed()) {
    return Fail(command, "cannot write to standard output", 2);
  }
  return ScanStatus(command, path, summary, note);
}

}  // namespace trc
