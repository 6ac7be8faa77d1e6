// The rule of trc record's exact times: where they matter most (the first
// record, after pauses), then one per second, within shares of the size.
#include "recorder/time_fact_rule.h"

#include <algorithm>

namespace trc {
namespace {

// The shares of the recording, per mille.
constexpr std::int64_t kWhereTheyMatter = 20;
constexpr std::int64_t kEverySecond = 10;

}  // namespace

bool TimeFactRule::Wants(std::int64_t now_ms, std::int64_t fact_bytes,
                         std::int64_t recording_bytes) const {
  // The first record follows the pause since the epoch.
  const bool matters = now_ms - last_record_ms_ >= kPause;
  if (!matters && now_ms / 1000 == fact_second_) return false;
  const std::int64_t counted = std::max(recording_bytes, kTimeFactFloor);
  const std::int64_t share = matters ? kWhereTheyMatter : kEverySecond;
  return (fact_bytes_ + fact_bytes) * 1000 <= counted * share;
}

void TimeFactRule::FactStored(std::int64_t now_ms, std::int64_t fact_bytes) {
  fact_second_ = now_ms / 1000;
  fact_bytes_ += fact_bytes;
}

void TimeFactRule::RecordStored(std::int64_t now_ms) {
  last_record_ms_ = now_ms;
}

}  // namespace trc
