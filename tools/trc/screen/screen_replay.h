// Replays a session on the screen model: the received data of one tag, at
// the moments of its records, and the resizes its facts records tell, up
// to a chosen time or record or to the end.
#ifndef TRC_SCREEN_REPLAY_H
#define TRC_SCREEN_REPLAY_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "read/record_time.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"
#include "read/text_encoding.h"
#include "screen/screen_lines.h"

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
               const ReplayLimit& limit, ScreenLines* screen);
  // With the recording's clock read already.
  ScreenReplay(const SessionSetup& setup, const TrueClock& clock,
               const ReplayLimit& limit, ScreenLines* screen);

  bool HandleEntry(const RecordEntry& entry) override;

  // Hands the sent data of the session's tag to sent as well, at the
  // moments of its records.
  using Sent = std::function<void(const char*, std::size_t,
                                  const ScreenMoment&)>;
  void set_sent(const Sent& sent) { sent_ = sent; }

  // The moment of the last record seen: where the session ends.
  const ScreenMoment& last() const { return last_; }
  // The entries seen, counted as trc list lists them.
  long entries() const { return entries_; }

 private:
  SessionSetup setup_;
  ReplayLimit limit_;
  ScreenLines* screen_;
  TrueClock clock_;
  long entries_ = 0;
  bool sized_ = false;  // the start's size was met
  ScreenMoment last_;
  Sent sent_;
};

// Replays the session of setup on screen up to limit and, when it was not
// stopped, finishes the screen (its lines still shown are given); *entries,
// unless null, gets the entries seen, as trc list counts them; sent, unless
// empty, gets the sent data; clock, unless null, is the recording's clock
// read already.
ScanSummary ReplaySession(const Recording& recording,
                          const SessionSetup& setup, const ReplayLimit& limit,
                          ScreenLines* screen, long* entries,
                          const ScreenReplay::Sent& sent = ScreenReplay::Sent(),
                          const TrueClock* clock = nullptr);

}  // namespace trc

#endif  // TRC_SCREEN_REPLAY_H
