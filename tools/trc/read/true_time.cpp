// True times: hours counted from minute:second, exact times taken from the
// session facts, pauses weighed against the evidence beside the file.
#include "read/true_time.h"

#include <cstdlib>

#include "os/file_system.h"
#include "read/clock_text.h"
#include "read/session_facts.h"
#include "split/reading.h"

namespace trc {
namespace {

// How far the evidence beside the file may lie from the time the records
// tell and still agree with it: the last record is written in the second
// its head names, and the file's modification time is that write's.
constexpr std::int64_t kAgreeSeconds = 5;
// The most hours a modification time may prove hidden: one much later is
// rather a copy's.
constexpr int kMostProvenHours = 24;
// A pause shorter than this is taken to hide no hour.
constexpr std::int64_t kLeastPause = 60;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int HourSecond(std::int64_t unix_s) {
  return static_cast<int>(unix_s - FloorDiv(unix_s, 3600) * 3600);
}

// Whole hours in shown_s when it lies within kAgreeSeconds of them; -1 else.
int WholeHours(std::int64_t shown_s) {
  const std::int64_t hours = FloorDiv(shown_s + 1800, 3600);
  if (hours < 0 || hours > 1000000 ||
      std::llabs(shown_s - hours * 3600) > kAgreeSeconds) {
    return -1;
  }
  return static_cast<int>(hours);
}

// The name of the ring's next part: GRnnnppp.trc with ppp one on (after
// 003, 000); empty for any other name.
std::string NextPartPath(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (path.size() - base != 12) return std::string();
  const std::string name = path.substr(base);
  if ((name[0] != 'G' && name[0] != 'g') || (name[1] != 'R' && name[1] != 'r')) {
    return std::string();
  }
  for (int i = 2; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::string();
  }
  if (name[8] != '.') return std::string();
  const int part = (name[5] - '0') * 100 + (name[6] - '0') * 10 + (name[7] - '0');
  if (part > 3) return std::string();
  std::string next = path;
  next[base + 7] = static_cast<char>('0' + (part + 1) % 4);
  return next;
}

}  // namespace

TimeEvidence EvidenceOf(const Recording& recording) {
  TimeEvidence evidence;
  const std::string& path = recording.path();
  if (path.empty() || path == "-") return evidence;
  evidence.has_modified = ModificationTime(path, &evidence.modified_unix_ms);
  const std::string next = NextPartPath(path);
  if (!next.empty() && KindOf(next) == PathKind::kRegular) {
    Recording part;
    trlog::reading::CalendarTime time = {};
    if (part.Open(next) == OpenResult::kOpened &&
        trlog::reading::ParseHeaderTime(part.header().text, &time)) {
      evidence.has_next_part = true;
      evidence.next_part_unix_ms = UnixMsOfUtc8(
          time.year, time.month, time.day, time.hour, time.minute, time.second);
    }
  }
  return evidence;
}

TrueClock::TrueClock(const RecordingTimes& times) : times_(times) {}

RecordTime TrueClock::At(const RecordEntry& entry) { return Step(entry, false); }

RecordTime TrueClock::Step(const RecordEntry& entry, bool learning) {
  if (!entry.has_record) return last_;
  const std::int64_t start_ms = times_.has_clock ? times_.start_unix_ms : 0;
  if (!started_) {
    started_ = true;
    if (times_.has_clock) {
      last_s_ = FloorDiv(start_ms, 1000);
      last_mmss_ = HourSecond(last_s_);
    } else {
      last_s_ = -1;  // the first record's time is the start
    }
  }
  const int minute = trlog::reading::ParseClockField(entry.minute.c_str());
  const int second = trlog::reading::ParseClockField(entry.second.c_str());
  const bool readable = minute >= 0 && second >= 0;
  int now = readable ? minute * 60 + second : last_mmss_;
  if (last_s_ < 0) {
    last_s_ = 0;
    last_mmss_ = now;
  }

  // The exact time of trc's time facts, where entry is one.
  bool exact = false;
  bool is_end = false;
  std::int64_t exact_ms = 0;
  if (times_.has_clock && IsSessionFacts(entry)) {
    SessionFacts facts;
    exact = ParseSessionFacts(entry.data, &facts) && facts.has_time;
    is_end = facts.is_end;
    exact_ms = facts.time_ms;
  }
  RecordTime time;
  if (exact) {
    if (learning && is_end) {
      times_.has_end = true;
      times_.end_ms = exact_ms - start_ms;
    }
    const std::int64_t exact_s = FloorDiv(exact_ms, 1000);
    if (learning && pauses_ > 0) {
      const std::int64_t counted =
          last_s_ + (HourSecond(exact_s) - last_mmss_ + 3600) % 3600;
      Resolve(exact_s - counted, entry.offset, "trc's exact times");
    }
    pauses_ = 0;
    first_pause_ = -1;
    last_s_ = exact_s;
    last_mmss_ = HourSecond(exact_s);
    anchored_ = true;
    anchor_ms_ = exact_ms;
  } else {
    std::int64_t delta = (now - last_mmss_ + 3600) % 3600;
    if (!learning && next_placed_ < times_.placed.size() &&
        times_.placed[next_placed_].offset == entry.offset) {
      delta += static_cast<std::int64_t>(times_.placed[next_placed_].hours) * 3600;
      ++next_placed_;
    }
    // The wait from the header line to the first record is not weighed:
    // hosts open a recording as a session starts.
    if (learning && delta >= kLeastPause && seen_record_ && pauses_++ == 0) {
      first_pause_ = entry.offset;
    }
    if (delta > 0) anchored_ = false;
    last_s_ += delta;
    last_mmss_ = now;
  }
  time.exact = anchored_;
  time.ms = (anchored_ ? anchor_ms_ : last_s_ * 1000) - start_ms;
  time.has_clock = times_.has_clock;
  time.unix_ms = time.has_clock ? start_ms + time.ms : 0;
  if (!learning) {
    const auto& ranges = times_.uncertain;
    while (next_range_ < ranges.size() && ranges[next_range_].to >= 0 &&
           entry.offset >= ranges[next_range_].to) {
      ++next_range_;
    }
    time.certain = !(next_range_ < ranges.size() &&
                     entry.offset >= ranges[next_range_].from);
  }
  last_ = time;
  seen_record_ = true;
  return time;
}

void TrueClock::Doubt(std::int64_t to, const std::string& why) {
  times_.uncertain.push_back({first_pause_, to});
  if (times_.uncertain_from < 0) {
    times_.uncertain_from = first_pause_;
    times_.uncertain_why = why;
  }
}

void TrueClock::Resolve(std::int64_t shown_s, std::int64_t to,
                        const std::string& by) {
  const int hours = WholeHours(shown_s);
  if (hours == 0) return;
  const std::string pauses = std::to_string(pauses_) +
                             (pauses_ == 1 ? " pause" : " pauses");
  if (hours < 0) {
    Doubt(to, by + " disagree with the records' minute:second by " +
                  DurationText(std::llabs(shown_s)) + " after " + pauses +
                  " of a minute or more");
    return;
  }
  if (pauses_ == 1) {
    times_.placed.push_back({first_pause_, hours, to});
    return;
  }
  Doubt(to, by + " show " + std::to_string(hours) + " h more than the " +
                "records' minute:second, and " + pauses +
                " of a minute or more could hold them");
}

// The first pass: every entry through a learning clock, and the evidence
// weighed at the end.
class TimeGathering : public EntryHandler {
 public:
  explicit TimeGathering(const RecordingTimes& times) : clock_(times) {}

  bool HandleEntry(const RecordEntry& entry) override {
    const RecordTime time = clock_.Step(entry, true);
    if (entry.has_record && !IsSessionFacts(entry)) {
      if (!clock_.times_.has_records) {
        clock_.times_.has_records = true;
        clock_.times_.first = time;
        first_offset_ = entry.offset;
      }
      clock_.times_.last = time;
      last_offset_ = entry.offset;
    }
    return true;
  }

  RecordingTimes Finish(const TimeEvidence& evidence) {
    TrueClock& c = clock_;
    RecordingTimes& times = c.times_;
    if (c.pauses_ > 0) {
      if (!times.has_clock) {
        c.Doubt(-1, "the header line has no time to count the hours of " +
                        std::to_string(c.pauses_) +
                        " pauses of a minute or more from");
      } else {
        const std::int64_t end_s = c.last_s_;
        int hours = -1;
        std::string by;
        const std::int64_t next_s =
            evidence.has_next_part
                ? FloorDiv(evidence.next_part_unix_ms, 1000) - end_s
                : 0;
        int by_modified = -1;
        if (evidence.has_modified) {
          by_modified =
              WholeHours(FloorDiv(evidence.modified_unix_ms, 1000) - end_s);
          if (by_modified > kMostProvenHours) by_modified = -1;
        }
        if (evidence.has_next_part && next_s >= -kAgreeSeconds &&
            next_s < 3600) {
          // The next part began within the hour after the records' end.
          hours = 0;
          by = "the next part's header time";
        } else if (by_modified >= 0 &&
                   (!evidence.has_next_part ||
                    next_s >= by_modified * 3600LL - kAgreeSeconds)) {
          hours = by_modified;
          by = "the file's modification time";
        }
        if (hours < 0) {
          c.Doubt(-1, std::string("neither the file's modification time nor "
                                  "a next part confirms the records' end "
                                  "after ") +
                          std::to_string(c.pauses_) +
                          (c.pauses_ == 1 ? " pause" : " pauses") +
                          " of a minute or more");
        } else if (hours > 0) {
          c.Resolve(hours * 3600LL, -1, by);
        }
      }
    }
    // Hours placed before the session's records move them on.
    for (const RecordingTimes::Placed& placed : times.placed) {
      const std::int64_t add = placed.hours * 3600000LL;
      if (first_offset_ >= placed.offset &&
          (placed.to < 0 || first_offset_ < placed.to)) {
        times.first.ms += add;
        times.first.unix_ms += times.first.has_clock ? add : 0;
      }
      if (last_offset_ >= placed.offset &&
          (placed.to < 0 || last_offset_ < placed.to)) {
        times.last.ms += add;
        times.last.unix_ms += times.last.has_clock ? add : 0;
      }
    }
    for (const RecordingTimes::Range& range : times.uncertain) {
      if (first_offset_ >= range.from && (range.to < 0 || first_offset_ < range.to)) {
        times.first.certain = false;
      }
      if (last_offset_ >= range.from && (range.to < 0 || last_offset_ < range.to)) {
        times.last.certain = false;
      }
    }
    return times;
  }

 private:
  TrueClock clock_;
  std::int64_t first_offset_ = -1;
  std::int64_t last_offset_ = -1;
};

namespace {

// What the header line tells of the times, before the records.
RecordingTimes TimesOfHeader(const Recording& recording) {
  RecordingTimes times;
  trlog::reading::CalendarTime start = {};
  if (trlog::reading::ParseHeaderTime(recording.header().text, &start)) {
    times.has_clock = true;
    times.start_unix_ms = UnixMsOfUtc8(start.year, start.month, start.day,
                                       start.hour, start.minute, start.second);
  }
  return times;
}

}  // namespace

RecordingTimes ReadRecordingTimes(const Recording& recording,
                                  const TimeEvidence& evidence) {
  TimeGathering gathering(TimesOfHeader(recording));
  ScanOptions options;
  options.keep_data = false;
  options.keep_tag = kFactsTag;
  recording.Scan(recording.records_start(), options, &gathering);
  return gathering.Finish(evidence);
}

TimesOfScan::TimesOfScan(const Recording& recording)
    : recording_(recording),
      gathering_(new TimeGathering(TimesOfHeader(recording))) {}

TimesOfScan::~TimesOfScan() = default;

bool TimesOfScan::HandleEntry(const RecordEntry& entry) {
  return gathering_->HandleEntry(entry);
}

RecordingTimes TimesOfScan::Finish() {
  return gathering_->Finish(EvidenceOf(recording_));
}

RecordingTimes ReadRecordingTimes(const Recording& recording) {
  return ReadRecordingTimes(recording, EvidenceOf(recording));
}

TrueClock TrueClockOf(const Recording& recording) {
  return TrueClock(ReadRecordingTimes(recording));
}

}  // namespace trc
