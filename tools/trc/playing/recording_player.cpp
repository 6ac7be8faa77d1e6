// trc play's player: waits out each recorded pause at the speed of the
// moment, answering the keys, and writes the received data raw.
#include "playing/recording_player.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/console.h"
#include "read/record_time.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"
#include "read/time_text.h"

namespace trc {
namespace {

const char kClearScreen[] = "\x1b[H\x1b[2J";

class Player : public EntryHandler {
 public:
  Player(const RecordFilter& filter, double speed, double idle_limit,
         const TrueClock& clock, double from)
      : filter_(filter),
        speed_(speed),
        idle_limit_(idle_limit),
        clock_(clock),
        from_(from),
        played_any_(from > 0),
        last_seconds_(from) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (!entry.has_record) return true;
    // Every record moves the clock on, so that hour wraps are seen.
    const double seconds = clock_.At(entry).Seconds();
    if (IsSessionFacts(entry)) return PlayFacts(entry);
    if (entry.damage.dropped || !filter_.Takes(entry)) return true;
    if (seconds < from_) {
      // Before --from: at once, so that the terminal shows what it showed.
      if (!WriteEntryData(entry, stdout)) {
        failed_ = true;
        return false;
      }
      return true;
    }
    if (played_any_) {
      double pause = seconds - last_seconds_;
      if (pause > idle_limit_) pause = idle_limit_;
      if (!Wait(pause)) return false;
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
  // On a terminal, a recorded size asks the terminal for that size, as
  // the session's terminal had it.
  bool PlayFacts(const RecordEntry& entry) {
    SessionFacts facts;
    if (!IsTerminal(stdout) || !ParseSessionFacts(entry.data, &facts) ||
        facts.columns == 0 || facts.rows == 0 ||
        (!filter_.any_tag && facts.has_tag &&
         filter_.tags.count(facts.tag) == 0)) {
      return true;
    }
    std::fprintf(stdout, "\x1b[8;%d;%dt", facts.rows, facts.columns);
    return true;
  }

  // Waits out a recorded pause at the speed of the moment, answering the
  // keys. False when the play is to end.
  bool Wait(double recorded) {
    double left = recorded;  // of recorded time
    for (;;) {
      if (StopRequested()) return false;
      if (!paused_ && left <= 0) return true;
      const double step = paused_ ? 0.1 : std::min(left / speed_, 0.1);
      const std::int64_t before = SteadyMilliseconds();
      const int key = keys_.ReadKey(step);
      if (!paused_) {
        left -= (SteadyMilliseconds() - before) / 1000.0 * speed_;
      }
      switch (key) {
        case ' ':
          paused_ = !paused_;
          break;
        case '.':
          if (paused_) return true;  // the next record, still paused
          break;
        case '+':
          speed_ = std::min(speed_ * 2, kMostSpeed);
          break;
        case '-':
          speed_ = std::max(speed_ / 2, kLeastSpeed);
          break;
        case 'q':
        case 'Q':
          return false;
        default:
          break;
      }
    }
  }

  RecordFilter filter_;
  double speed_;
  double idle_limit_;
  TrueClock clock_;
  double from_;
  KeyReader keys_;
  bool paused_ = false;
  bool played_any_;
  double last_seconds_;
  bool failed_ = false;
};

}  // namespace

int PlayRecording(const char* command, const std::string& path,
                  const Arguments& arguments, const PlayRequest& request) {
  const RecordFilter& filter = request.filter;
  const double speed = request.speed, idle_limit = request.idle_limit;
  int status = 0;
  Recording recording;
  std::string note;
  if (!OpenRecording(command, path, &recording, &note, &status) ||
      !FindGivenTags(command, recording, arguments, &status)) {
    return status;
  }

  const TrueClock clock = ClockOf(recording);
  double from = 0;
  if (arguments.Has("--from")) {
    std::int64_t ms = 0;
    std::string error;
    if (!ParseSessionTime(arguments.Value("--from"), clock.times(), &ms,
                          &error)) {
      return Fail(command, "--from " + error, 2);
    }
    from = static_cast<double>(ms) / 1000;
  }
  CatchStopRequests();
  // The state at --from is drawn on a clear screen, not over what the
  // terminal shows: the cursor home, then the screen erased.
  if (arguments.Has("--from") && std::fputs(kClearScreen, stdout) == EOF) {
    return Fail(command, "cannot write to standard output", 2);
  }
  ScanSummary summary;
  bool failed;
  {
    // The terminal is set back before anything is said.
    Player player(filter, speed, idle_limit, clock, from);
    summary =
        recording.Scan(recording.records_start(), ScanOptions(), &player);
    failed = player.failed();
  }
  if (failed) return Fail(command, "cannot write to standard output", 2);
  if (summary.stopped) return 0;  // quit
  return ScanStatus(command, path, summary, note);
}

}  // namespace trc
