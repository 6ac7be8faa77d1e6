#include "screen/screen_replay.h"

#include "cli/console.h"

namespace trc {

ScreenReplay::ScreenReplay(const SessionSetup& setup,
                           const Recording& recording,
                           const ReplayLimit& limit, TerminalScreen* screen)
    : setup_(setup),
      limit_(limit),
      screen_(screen),
      clock_(ClockOf(recording)),
      converter_(setup.encoding) {}

bool ScreenReplay::HandleEntry(const RecordEntry& entry) {
  if (StopRequested()) return false;
  const bool facts = IsSessionFacts(entry);
  if (entry.has_record) {
    const double seconds = static_cast<double>(
        clock_.SecondsAt(entry.minute.c_str(), entry.second.c_str()));
    if (limit_.kind == ReplayLimit::kTime && seconds > limit_.seconds) {
      return false;
    }
  }
  int columns = 0, rows = 0;
  if (facts) {
    // The first size is the start's, which the screen was made with (or
    // the options overrode).
    if (SizeOfFacts(entry, setup_, &columns, &rows)) {
      if (sized_) screen_->Resize(columns, rows);
      sized_ = true;
    }
  } else {
    ++entries_;
    if (entry.has_record && !entry.damage.dropped && entry.direction == "R" &&
        (setup_.any_tag || entry.tag == setup_.tag)) {
      // Data too long to hold reaches the screen a piece at a time.
      entry.ForEachPiece([this](const char* bytes, std::size_t count) {
        text_.clear();
        converter_.Convert(bytes, count, &text_);
        screen_->Write(text_);
        return true;
      });
    }
  }
  return !(limit_.kind == ReplayLimit::kEntry && entries_ >= limit_.entry);
}

void ScreenReplay::Finish() {
  text_.clear();
  converter_.Finish(&text_);
  screen_->Write(text_);
}

ScanSummary ReplaySession(const Recording& recording,
                          const SessionSetup& setup, const ReplayLimit& limit,
                          TerminalScreen* screen, long* entries) {
  ScreenReplay replay(setup, recording, limit, screen);
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &replay);
  if (!summary.stopped) replay.Finish();  // else the rest is yet to come
  if (entries != nullptr) *entries = replay.entries();
  return summary;
}

}  // namespace trc
