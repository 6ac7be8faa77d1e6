// When trc record stores an exact time (a "time=" session fact) before a
// record: the rule and its budget, apart from the session that follows it.
#ifndef TRC_TIME_FACT_RULE_H
#define TRC_TIME_FACT_RULE_H

#include <cstdint>

namespace trc {

// A time fact goes before the session's first record and before the first
// record after a pause of a second or more while the time facts take at
// most 2% of the recording, and before the first record of any other
// second of output while they take at most 1% (so the rest stays for the
// pauses). The recording's bytes count as at least kTimeFactFloor, so a
// short session has room for about twenty.
class TimeFactRule {
 public:
  static constexpr std::int64_t kTimeFactFloor = 65536;
  static constexpr std::int64_t kPause = 1000;  // ms

  // Whether a time fact of fact_bytes goes before a record at now_ms, when
  // the recording with the fact and that record would hold
  // recording_bytes.
  bool Wants(std::int64_t now_ms, std::int64_t fact_bytes,
             std::int64_t recording_bytes) const;

  void FactStored(std::int64_t now_ms, std::int64_t fact_bytes);
  void RecordStored(std::int64_t now_ms);

 private:
  std::int64_t fact_second_ = -1;  // of the last exact time stored
  std::int64_t last_record_ms_ = -1;  // no record yet: the epoch
  std::int64_t fact_bytes_ = 0;  // what the time facts take
};

}  // namespace trc

#endif  // TRC_TIME_FACT_RULE_H
