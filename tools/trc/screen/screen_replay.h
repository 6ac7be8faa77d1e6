// Replays a session on a TerminalScreen: the received data of one tag,
// converted to UTF-8 from the session's encoding, and the resizes its
// facts records tell, up to a chosen time or record or to the end.
#ifndef TRC_SCREEN_REPLAY_H
#define TRC_SCREEN_REPLAY_H

#include <cstdint>
#include <memory>

#include "read/record_time.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"
#include "screen/terminal_screen.h"
#include "read/text_encoding.h"

namespace trc {

struct ReplayLimit {
  enum Kind { kEnd, kTime, kEntry } kind = kEnd;
  double seconds = 0;  // kTime: the records up to this time are replayed
  long entry = 0;      // kEntry: up to this entry, counted from 1 as
                       // trc list lists them
};

class ScreenReplay : public EntryHandler {
 public:
  ScreenReplay(const SessionSetup& setup, const Recording& recording,
               const ReplayLimit& limit, TerminalScreen* screen);

  bool HandleEntry(const RecordEntry& entry) override;

  // Feeds a character left incomplete at the end, as U+FFFD.
  void Finish();

  // The entries seen, counted as trc list lists them.
  long entries() const { return entries_; }

 private:
  SessionSetup setup_;
  ReplayLimit limit_;
  TerminalScreen* screen_;
  RecordClock clock_;
  TextConverter converter_;
  long entries_ = 0;
  bool sized_ = false;  // the start's size was met
  std::string text_;
};

// Replays the session of setup on screen up to limit; *entries, unless
// null, gets the entries seen, as trc list counts them.
ScanSummary ReplaySession(const Recording& recording,
                          const SessionSetup& setup, const ReplayLimit& limit,
                          TerminalScreen* screen, long* entries);

}  // namespace trc

#endif  // TRC_SCREEN_REPLAY_H
