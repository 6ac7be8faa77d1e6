// trc cat: the data of the chosen records to standard output, and with
// --follow the records of a recording still being recorded as they come.
#include <cstdio>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "console.h"
#include "recording_command.h"
#include "recording_reader.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc cat FILE [--tag T] [--dir S|R] [--follow]\n"
    "\n"
    "Writes the data bytes of the records to standard output, raw and\n"
    "descrambled, in file order: 'trc cat GR000000.trc --dir R | less -R'\n"
    "shows what the terminal showed. A record whose length was wrong is\n"
    "written with its real data.\n"
    "\n"
    "Options:\n"
    "  --tag T     only records with tag T (an empty T: records without tag)\n"
    "  --dir S|R   only sent (S) or received (R) data\n"
    "  --follow    keep reading a recording that is still being recorded,\n"
    "              as tail -f does, and write each record once it is\n"
    "              complete; stops on Ctrl+C or SIGTERM\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 done, 1 done but the recording holds damage (see\n"
    "trc list), 2 it cannot be read or wrong usage.\n";

// How often a followed recording is looked at.
constexpr double kFollowPollSeconds = 0.2;

class DataWriter : public EntryHandler {
 public:
  explicit DataWriter(const RecordFilter& filter) : filter_(filter) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (!entry.has_record || entry.damage.dropped) return true;
    if (!filter_.Takes(entry)) return true;
    if (!WriteEntryData(entry, stdout)) {
      failed_ = true;
      return false;
    }
    return true;
  }

  bool failed() const { return failed_; }

 private:
  RecordFilter filter_;
  bool failed_ = false;
};

}  // namespace
}  // namespace trc

int RunCat(int argc, char** argv) {
  using namespace trc;
  const char* command = "cat";
  Arguments arguments;
  int status = 0;
  // --follow-for SECONDS follows for a bounded time (for tests).
  if (!StartFileCommand(argc, argv, command, kHelp,
                        {{"--tag", true},
                         {"--dir", true},
                         {"--follow", false},
                         {"--follow-for", true}},
                        &arguments, &status)) {
    return status;
  }
  RecordFilter filter;
  if (!ParseRecordFilter(command, arguments, &filter, &status)) {
    return status;
  }
  double follow_for = -1;
  if (arguments.Has("--follow-for") &&
      !ParseNumber(arguments.Value("--follow-for"), true, 0, true,
                   &follow_for)) {
    return UsageError(command, "--follow-for takes a number of seconds");
  }
  const bool follow = arguments.Has("--follow") || follow_for >= 0;

  const std::string& path = arguments.operands[0];
  Recording recording;
  std::string note;
  if (!OpenRecording(command, path, &recording, &note, &status)) {
    return status;
  }

  DataWriter writer(filter);
  ScanOptions options;
  options.live = follow;
  if (!follow) {
    ScanSummary summary =
        recording.Scan(recording.records_start(), options, &writer);
    if (std::fflush(stdout) != 0 || writer.failed()) {
      return Fail(command, "cannot write to standard output", 2);
    }
    return ScanStatus(command, path, summary, note);
  }

  // Each look reads on from the end of the last record written, and only
  // when the file has changed since the look before.
  CatchStopRequests();
  const std::int64_t started = SteadyMilliseconds();
  std::int64_t resume = recording.records_start();
  std::int64_t seen_size = -1;
  std::int64_t reported_damage = -1;
  bool damaged = false;
  while (!StopRequested()) {
    const std::int64_t size = recording.Size();
    if (size != seen_size) {
      seen_size = size;
      ScanSummary summary = recording.Scan(resume, options, &writer);
      resume = summary.resume;
      damaged = damaged || summary.damaged;
      if (std::fflush(stdout) != 0 || writer.failed()) {
        return Fail(command, "cannot write to standard output", 2);
      }
      if (summary.unreadable_head &&
          summary.unreadable_offset != reported_damage) {
        reported_damage = summary.unreadable_offset;
        damaged = true;
        Fail(command,
             path + ": unreadable record head at offset " +
                 std::to_string(reported_damage) + "; nothing after it is read",
             0);
      }
    }
    if (follow_for >= 0 &&
        SteadyMilliseconds() - started >= follow_for * 1000.0) {
      break;
    }
    SleepSeconds(kFollowPollSeconds);
  }
  return damaged || !note.empty() ? 1 : 0;
}
