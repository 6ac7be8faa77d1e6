// trc play: replays what the terminal received, with the recorded pauses.
#include <cstdio>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "console.h"
#include "record_time.h"
#include "recording_command.h"
#include "recording_reader.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc play FILE [--tag T] [--speed X] [--max-wait S]\n"
    "\n"
    "Replays the received (R) data of a recording to standard output with\n"
    "the pauses between the records, as scriptreplay does. Record heads keep\n"
    "the minute and second only, so pauses have a resolution of one second.\n"
    "The data is written raw, as the terminal received it.\n"
    "\n"
    "Options:\n"
    "  --tag T       only records with tag T\n"
    "  --speed X     play X times as fast (default 1; 2 halves every pause)\n"
    "  --max-wait S  wait at most S seconds between two records (default 2)\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status: 0 done, 1 done but the recording holds damage (see\n"
    "trc list), 2 it cannot be read or wrong usage.\n";

class Player : public EntryHandler {
 public:
  Player(const RecordFilter& filter, double speed, double max_wait,
         const RecordClock& clock)
      : filter_(filter),
        speed_(speed),
        max_wait_(max_wait),
        clock_(clock) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (!entry.has_record) return true;
    // Every record moves the clock on, so that hour wraps are seen.
    const std::int64_t seconds =
        clock_.SecondsAt(entry.minute.c_str(), entry.second.c_str());
    if (entry.damage.dropped || !filter_.Takes(entry)) return true;
    if (played_any_) {
      double pause = static_cast<double>(seconds - last_seconds_) / speed_;
      if (pause > max_wait_) pause = max_wait_;
      if (pause > 0) SleepSeconds(pause);
    }
    played_any_ = true;
    last_seconds_ = seconds;
    if (!WriteEntryData(entry, stdout) ||
        std::fflush(stdout) != 0) {
      failed_ = true;
      return false;
    }
    return true;
  }

  bool failed() const { return failed_; }

 private:
  RecordFilter filter_;
  double speed_;
  double max_wait_;
  RecordClock clock_;
  bool played_any_ = false;
  std::int64_t last_seconds_ = 0;
  bool failed_ = false;
};

}  // namespace
}  // namespace trc

int RunPlay(int argc, char** argv) {
  using namespace trc;
  const char* command = "play";
  Arguments arguments;
  int status = 0;
  if (!StartFileCommand(
          argc, argv, command, kHelp,
          {{"--tag", true}, {"--speed", true}, {"--max-wait", true}},
          &arguments, &status)) {
    return status;
  }
  double speed = 1, max_wait = 2;
  if (arguments.Has("--speed") &&
      !ParseNumber(arguments.Value("--speed"), true, 0, false, &speed)) {
    return UsageError(command, "--speed takes a number above 0");
  }
  if (arguments.Has("--max-wait") &&
      !ParseNumber(arguments.Value("--max-wait"), true, 0, true, &max_wait)) {
    return UsageError(command, "--max-wait takes a number of seconds");
  }
  RecordFilter filter;
  ParseRecordFilter(command, arguments, &filter, &status);  // no --dir here
  filter.direction = "R";  // only what the terminal received is played

  const std::string& path = arguments.operands[0];
  Recording recording;
  std::string note;
  if (!OpenRecording(command, path, &recording, &note, &status)) {
    return status;
  }

  trlog::platform::CalendarTime start = {};
  const bool timed = ParseHeaderTime(recording.header().text, &start);
  Player player(
      filter, speed, max_wait,
      timed ? RecordClock(start.minute, start.second) : RecordClock());
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &player);
  if (player.failed()) {
    return Fail(command, "cannot write to standard output", 2);
  }
  return ScanStatus(command, path, summary, note);
}
