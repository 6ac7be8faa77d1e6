// Where trc record's rule puts exact times: the first record and those
// after a pause of a second or more within 2% of the recording, any other
// first record of a second within 1%, the size counted as at least 64 KiB.
#include "recorder/time_fact_rule.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using trc::TimeFactRule;

constexpr std::int64_t kFact = 60;  // what one time fact takes

struct Case {
  const char* name;
  std::int64_t last_fact_ms;    // -1: no time fact yet
  std::int64_t facts_taken;     // what the time facts take so far
  std::int64_t last_record_ms;  // -1: no record yet
  std::int64_t now_ms;
  std::int64_t recording_bytes;
  bool wanted;
};

// The floor: 2% of 65,536 is 1,310.72 bytes, 1% is 655.36.
const Case kCases[] = {
    {"first record", -1, 0, -1, 1000600, 400, true},
    {"first record, in the second of a fact", 1000500, 1250, -1, 1000600, 400,
     true},
    {"first record, past the floor's 2%", 1000500, 1251, -1, 1000600, 400,
     false},
    {"same second as the last exact time", 1000000, 0, 1000500, 1000600, 400,
     false},
    {"same second, long after the last record", 1000000, 0, 1000000, 1000999,
     400, false},
    {"next second, no pause", 1000000, 0, 1000800, 1001100, 400, true},
    {"next second, the floor's 1% nearly taken", 1000000, 595, 1000800,
     1001100, 400, true},
    {"next second, past the floor's 1%", 1000000, 596, 1000800, 1001100, 400,
     false},
    {"a pause of a second, past 1% of the floor", 1000000, 1250, 1000100,
     1001100, 400, true},
    {"a pause of a second, past its 2%", 1000000, 1251, 1000100, 1001100, 400,
     false},
    {"999 ms after the last record is no pause", 1000000, 596, 1000100,
     1001099, 400, false},
    // Pauses count from the last record, not from the last exact time.
    {"long after the last fact, soon after a record", 1000000, 596, 1002500,
     1003100, 400, false},
    {"2% of a large recording", 1000000, 19940, 1000100, 1005000, 1000000,
     true},
    {"past 2% of a large recording", 1000000, 19941, 1000100, 1005000,
     1000000, false},
    {"1% of a large recording", 1000000, 9940, 1004500, 1005000, 1000000,
     true},
    {"past 1% of a large recording", 1000000, 9941, 1004500, 1005000, 1000000,
     false},
};

TEST(TimeFactRule, PlacesExactTimesWhereTheyMatterWithinTheirShares) {
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    TimeFactRule rule;
    if (row.last_fact_ms >= 0) rule.FactStored(row.last_fact_ms, row.facts_taken);
    if (row.last_record_ms >= 0) rule.RecordStored(row.last_record_ms);
    EXPECT_EQ(rule.Wants(row.now_ms, kFact, row.recording_bytes), row.wanted);
  }
}

// A fact stored makes its second taken: the next record of that second
// gets none, the first of the next second does.
TEST(TimeFactRule, AtMostOneInASecond) {
  TimeFactRule rule;
  rule.RecordStored(999100);
  ASSERT_TRUE(rule.Wants(1000200, kFact, 400));
  rule.FactStored(1000200, kFact);
  rule.RecordStored(1000200);
  EXPECT_FALSE(rule.Wants(1000900, kFact, 400));
  rule.RecordStored(1000900);
  EXPECT_TRUE(rule.Wants(1001000, kFact, 400));
}

}  // namespace
