// True times of a recording's records. A record head keeps only the minute
// and second, so the hours are counted: a minute:second earlier in the hour
// than the one before starts the next hour, from the header line's date and
// time. A pause of more than an hour looks like a shorter one, so where the
// records show a pause of a minute or more, the evidence is weighed: the
// exact times trc record stores in its session facts, the file's
// modification time against the records' end, and the next part's header
// time. Hours the evidence proves and can place are added; where it
// disagrees, cannot place them or is missing, times are uncertain from the
// first such pause on (until exact times are known again).
#ifndef TRC_READ_TRUE_TIME_H
#define TRC_READ_TRUE_TIME_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "read/recording_reader.h"

namespace trc {

// The time of one record.
struct RecordTime {
  bool certain = true;
  // From the recording's start (the header line's TIME=, else the first
  // record); when not certain, the least it can be.
  std::int64_t ms = 0;
  bool has_clock = false;    // the start's date and time are known
  std::int64_t unix_ms = 0;  // when has_clock: the instant, Unix time
  bool exact = false;        // to the millisecond, from trc's time facts

  double Seconds() const { return static_cast<double>(ms) / 1000; }
};

// What a recording says of its times, gathered in one pass over it.
struct RecordingTimes {
  bool has_clock = false;        // TIME= in the header line
  std::int64_t start_unix_ms = 0;
  bool has_records = false;      // records of the session, facts aside
  RecordTime first;              // of the session's first and last records
  RecordTime last;
  // The end trc record stored (its "end=" fact), from the start.
  bool has_end = false;
  std::int64_t end_ms = 0;
  // The first record whose time is uncertain, -1 when none, and why.
  std::int64_t uncertain_from = -1;
  std::string uncertain_why;

  // Hours the evidence proves, placed before the record at offset.
  struct Placed {
    std::int64_t offset;
    int hours;
    std::int64_t to;  // the exact time that proved them; -1: the end
  };
  std::vector<Placed> placed;
  // Records from offset from up to (not including) offset to are
  // uncertain; to is -1 for the rest of the recording.
  struct Range {
    std::int64_t from;
    std::int64_t to;
  };
  std::vector<Range> uncertain;

  // Of the session's own time line: the end as far as it is certain.
  bool duration_certain() const { return uncertain_from < 0; }
};

// What stands beside a recording's records.
struct TimeEvidence {
  bool has_modified = false;  // the file's modification time
  std::int64_t modified_unix_ms = 0;
  bool has_next_part = false;  // the header time of the ring's next part
  std::int64_t next_part_unix_ms = 0;
};

// The evidence beside the file recording was opened from: none for
// standard input.
TimeEvidence EvidenceOf(const Recording& recording);

// Reads the whole recording once for its times.
RecordingTimes ReadRecordingTimes(const Recording& recording);

// The same, from evidence given (for tests and for callers that know it).
RecordingTimes ReadRecordingTimes(const Recording& recording,
                                  const TimeEvidence& evidence);

// Hands out each record's time in a scan of the recording. Give it every
// entry, in file order, session facts included: they carry exact times.
class TrueClock {
 public:
  explicit TrueClock(const RecordingTimes& times);

  // The time of entry; an entry without a record has the time of the one
  // before.
  RecordTime At(const RecordEntry& entry);

  const RecordingTimes& times() const { return times_; }

 private:
  friend class TimeGathering;
  RecordTime Step(const RecordEntry& entry, bool learning);

  RecordingTimes times_;
  bool started_ = false;
  int last_mmss_ = 0;            // minute * 60 + second of the last time
  std::int64_t last_s_ = 0;      // seconds of that time: Unix when has_clock
  bool anchored_ = false;        // an exact time is known for last_s_
  std::int64_t anchor_ms_ = 0;
  std::size_t next_placed_ = 0;
  std::size_t next_range_ = 0;
  RecordTime last_;
  // While gathering: the pauses of a minute or more since the last exact
  // time, and the first of them.
  bool seen_record_ = false;
  long pauses_ = 0;
  std::int64_t first_pause_ = -1;
  // Weighs hours the evidence shows against the pauses before the record
  // at offset to (-1: the end).
  void Resolve(std::int64_t shown_s, std::int64_t to, const std::string& by);
  void Doubt(std::int64_t to, const std::string& why);
};

// Gathers a recording's times as ReadRecordingTimes does, from a scan made
// for more than its times: hand it every entry, in file order, the session
// facts with their data.
class TimeGathering;
class TimesOfScan : public EntryHandler {
 public:
  explicit TimesOfScan(const Recording& recording);
  ~TimesOfScan() override;
  TimesOfScan(const TimesOfScan&) = delete;
  TimesOfScan& operator=(const TimesOfScan&) = delete;

  bool HandleEntry(const RecordEntry& entry) override;
  // The times, with the evidence beside the recording. Once, at the end.
  RecordingTimes Finish();

 private:
  const Recording& recording_;
  std::unique_ptr<TimeGathering> gathering_;
};

// The recording's clock for a scan: ReadRecordingTimes, then a TrueClock.
TrueClock TrueClockOf(const Recording& recording);

}  // namespace trc

#endif  // TRC_READ_TRUE_TIME_H
