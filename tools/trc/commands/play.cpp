// trc play: replays what the terminal received, with the recorded pauses;
// on a terminal, keys pause, step, change the speed and quit.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "commands/commands.h"
#include "cli/console.h"
#include "read/record_time.h"
#include "read/open_recording.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"
#include "read/time_text.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc play FILE [--tag T] [-s X] [-i S] [--from TIME]\n"
    "\n"
    "Replays the received (R) data of a recording to standard output with\n"
    "the pauses between the records, as scriptreplay does. Record heads keep\n"
    "the minute and second only, so pauses have a resolution of one second,\n"
    "except where trc record stored exact times (to the millisecond). The\n"
    "data is written raw, as the terminal received it.\n"
    "\n"
    "Options:\n"
    "  --tag T            only records with tag T; given more than once,\n"
    "                     records with any of the tags\n"
    "  -s, --speed X      play X times as fast (0.001 to 1000, default 1;\n"
    "                     2 halves every pause)\n"
    "  -i, --idle-limit S  a recorded pause longer than S seconds counts as\n"
    "                     S (default 2; --max-wait is the same); the speed\n"
    "                     then divides it\n"
    "  --from TIME        start at TIME: the data before it is written at\n"
    "                     once; TIME as trc screen --at takes it (seconds,\n"
    "                     m:ss, h:mm:ss, hh:mm:ss on the clock or\n"
    "                     YYYY-MM-DD hh:mm:ss); past the end is an error\n"
    "  -h, --help         show this help\n"
    "\n"
    "Keys, when standard input is a terminal:\n"
    "  space  pause and resume\n"
    "  .      while paused, play the next record\n"
    "  +  -   twice or half as fast\n"
    "  q      quit (Ctrl+C too)\n"
    "\n"
    "Exit status: 0 done (or quit), 1 done but the recording holds damage\n"
    "(see trc list) or a --tag names no records, 2 it cannot be read or\n"
    "wrong usage.\n";

constexpr double kLeastSpeed = 0.001;
constexpr double kMostSpeed = 1000;
constexpr double kMostIdleLimit = 1e6;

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
}  // namespace trc

int RunPlay(int argc, char** argv) {
  using namespace trc;
  const char* command = "play";
  Arguments arguments;
  int status = 0;
  if (!StartFileCommand(argc, argv, command, kHelp,
                        {{"--tag", true},
                         {"--speed", true, "-s"},
                         {"--idle-limit", true, "-i"},
                         {"--max-wait", true},
                         {"--from", true}},
                        &arguments, &status)) {
    return status;
  }
  double speed = 1, idle_limit = 2;
  if (arguments.Has("--speed") &&
      !ParseNumber(arguments.Value("--speed"), true, kLeastSpeed, true,
                   kMostSpeed, &speed)) {
    return UsageError(command, "--speed takes a number from 0.001 to 1000");
  }
  for (const char* name : {"--max-wait", "--idle-limit"}) {
    if (arguments.Has(name) &&
        !ParseNumber(arguments.Value(name), true, 0, true, kMostIdleLimit,
                     &idle_limit)) {
      return UsageError(command, std::string(name) +
                                     " takes a number of seconds from 0 to "
                                     "1000000");
    }
  }
  if (arguments.Has("--from") && !IsTimeText(arguments.Value("--from"))) {
    return UsageError(command,
                      "--from takes seconds, m:ss, h:mm:ss, the clock time "
                      "hh:mm:ss or YYYY-MM-DD hh:mm:ss");
  }
  RecordFilter filter;
  ParseRecordFilter(command, arguments, &filter, &status);  // no --dir here
  filter.direction = "R";  // only what the terminal received is played

  const std::string& path = arguments.operands[0];
  if (path == "-") {
    return UsageError(command,
                      "play reads its keys from standard input; name a FILE");
  }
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
