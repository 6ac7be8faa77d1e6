// Replays a session on the screen model, record by record.
#include "screen/screen_replay.h"

#include "cli/console.h"

namespace trc {

ScreenReplay::ScreenReplay(const SessionSetup& setup,
                           const Recording& recording,
                           const ReplayLimit& limit, ScreenLines* screen)
    : setup_(setup), limit_(limit), screen_(screen), clock_(ClockOf(recording)) {}

ScreenReplay::ScreenReplay(const SessionSetup& setup, const TrueClock& clock,
                           const ReplayLimit& limit, ScreenLines* screen)
    : setup_(setup), limit_(limit), screen_(screen), clock_(clock) {}

bool ScreenReplay::HandleEntry(const RecordEntry& entry) {
  if (StopRequested()) return false;
  const bool facts = IsSessionFacts(entry);
  ScreenMoment at = last_;
  if (entry.has_record) {
    // The true time, to the millisecond where trc record stored it.
    const RecordTime time = clock_.At(entry);
    const double seconds = time.Seconds();
    if (limit_.kind == ReplayLimit::kTime && seconds > limit_.seconds) {
      return false;
    }
    at.seconds = seconds;
    at.clock = time.has_clock ? time.unix_ms / 1000 : 0;
    at.certain = time.certain;
  }
  int columns = 0, rows = 0;
  if (facts) {
    // The first size is the start's, which the screen was made with (or
    // the options overrode).
    if (SizeOfFacts(entry, setup_, &columns, &rows)) {
      if (sized_) screen_->Resize(columns, rows, at);
      sized_ = true;
    }
  } else {
    ++entries_;
    at.record = entries_;
    if (entry.has_record && !entry.damage.dropped && entry.direction == "R" &&
        (setup_.any_tag || entry.tag == setup_.tag)) {
      // Data too long to hold reaches the screen a piece at a time.
      entry.ForEachPiece([this, &at](const char* bytes, std::size_t count) {
        screen_->Feed(bytes, count, at);
        return true;
      });
    } else if (sent_ && entry.has_record && !entry.damage.dropped &&
               entry.direction == "S" &&
               (setup_.any_tag || entry.tag == setup_.tag)) {
      entry.ForEachPiece([this, &at](const char* bytes, std::size_t count) {
        sent_(bytes, count, at);
        return true;
      });
    }
  }
  last_ = at;
  return !(limit_.kind == ReplayLimit::kEntry && entries_ >= limit_.entry);
}

ScanSummary ReplaySession(const Recording& recording,
                          const SessionSetup& setup, const ReplayLimit& limit,
                          ScreenLines* screen, long* entries,
                          const ScreenReplay::Sent& sent,
                          const TrueClock* clock) {
  ScreenReplay replay = clock != nullptr
                            ? ScreenReplay(setup, *clock, limit, screen)
                            : ScreenReplay(setup, recording, limit, screen);
  replay.set_sent(sent);
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &replay);
  // A screen stopped by --at or --record is shown as it stands.
  if (!summary.stopped) screen->Finish(replay.last());
  if (entries != nullptr) *entries = replay.entries();
  return summary;
}

ScanSummary ReplayScreenLines(const Recording& recording,
                              const SessionSetup& setup, ScreenLineSink* sink) {
  ScreenLines screen(setup.columns, setup.rows, setup.encoding, sink);
  return ReplaySession(recording, setup, ReplayLimit(), &screen, nullptr);
}

}  // namespace trc
