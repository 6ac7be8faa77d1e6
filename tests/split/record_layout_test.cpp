// The bytes of one record in each split output, and the header line of a
// descrambled copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/header_line.h"
#include "split/record_layout.h"
#include "support/test_support.h"

namespace {

using trlog::OutputKind;

struct LayoutCase {
  OutputKind kind;
  const char* tag;
  const char* direction;
  const char* length_text;
  const char* minute;
  const char* second;
  std::string head;
  unsigned data_length;
  unsigned tail_length;
};

TEST(LayOutRecord, HeadDataAndTailPerKind) {
  const LayoutCase cases[] = {
      // Tag records copy the texts as they are, without the tag.
      {OutputKind::kTagRecords, "1", "S", "007", "05", "09",
       "S-007-05:09\n", 7, 2},
      {OutputKind::kTagRecords, "12", "R", "12", "59", "00",
       "R-12-59:00\n", 12, 2},
      {OutputKind::kTagRecords, "1", "S", "0", "05", "09", "S-0-05:09\n", 0,
       2},
      // The direction stream is the data alone.
      {OutputKind::kDirectionStream, "1", "S", "007", "", "", "", 7, 0},
      {OutputKind::kDirectionStream, "1", "S", "0", "", "", "", 0, 0},
      // The copy prints the values, minute and second with two digits.
      {OutputKind::kDescrambledCopy, "1", "S", "007", "5", "9",
       test::Bytes("\xFE\xFF" "1S-7-05:09\n"), 7, 2},
      {OutputKind::kDescrambledCopy, "AB", "R", "12", "", "",
       test::Bytes("\xFE\xFF" "ABR-12-00:00\n"), 12, 2},
      {OutputKind::kDescrambledCopy, "", "S", "0", "00", "00",
       test::Bytes("\xFE\xFF" "S-0-00:00\n"), 0, 2},
      {OutputKind::kDescrambledCopy, "1", "S", "99999", "59", "59",
       test::Bytes("\xFE\xFF" "1S-99999-59:59\n"), 99999, 2},
  };
  const std::string data(100000, 'd');
  for (const LayoutCase& c : cases) {
    trlog::RecordBytes record;
    ASSERT_TRUE(trlog::LayOutRecord(c.kind, c.tag, c.direction,
                                    c.length_text, c.minute, c.second,
                                    data.c_str(), &record))
        << c.head;
    EXPECT_EQ(std::string(record.head, record.head_length), c.head);
    EXPECT_EQ(record.data, data.c_str());
    EXPECT_EQ(record.data_length, c.data_length) << c.head;
    EXPECT_EQ(record.tail_length, c.tail_length) << c.head;
    EXPECT_EQ(record.Size(), static_cast<std::int64_t>(c.head.size()) +
                                 c.data_length + c.tail_length)
        << c.head;
  }
  EXPECT_EQ(std::string(trlog::kRecordTail), "\n\n");
}

TEST(LayOutRecord, RefusesAHeadThatDoesNotFit) {
  const std::string long_text(trlog::kPathBufferSize, 'x');
  trlog::RecordBytes record;
  EXPECT_FALSE(trlog::LayOutRecord(OutputKind::kTagRecords, "1",
                                   long_text.c_str(), "1", "00", "00", "d",
                                   &record));
  EXPECT_FALSE(trlog::LayOutRecord(OutputKind::kDescrambledCopy,
                                   long_text.c_str(), "S", "1", "00", "00",
                                   "d", &record));
}

// Every other mode is the copy; only modes 0 and 2 read the records' times.
TEST(PlanOfSplitMode, EveryOtherModeIsTheCopyWithoutTimes) {
  const struct {
    int mode;
    OutputKind kind;
    bool read_time;
  } cases[] = {
      {0, OutputKind::kTagRecords, true},
      {1, OutputKind::kDirectionStream, false},
      {2, OutputKind::kDescrambledCopy, true},
      {3, OutputKind::kDescrambledCopy, false},
      {-1, OutputKind::kDescrambledCopy, false},
  };
  for (const auto& c : cases) {
    const trlog::SplitPlan plan = trlog::PlanOfSplitMode(c.mode);
    EXPECT_EQ(plan.kind, c.kind) << c.mode;
    EXPECT_EQ(plan.read_time, c.read_time) << c.mode;
  }
}

TEST(UnscrambleHeaderCopy, ZeroesTheFlagNumberByteForByte) {
  const struct {
    const char* header;
    const char* expected;
  } cases[] = {
      {"T|ENCRYPT=1\n\n", "T|ENCRYPT=0\n\n"},
      {"T|ENCRYPT= 1\n\n", "T|ENCRYPT=00\n\n"},
      {"T|ENCRYPT=\t 1\n\n", "T|ENCRYPT=000\n\n"},
      {"T|ENCRYPT=-12\n\n", "T|ENCRYPT=000\n\n"},
      {"T|ENCRYPT=+1\n\n", "T|ENCRYPT=00\n\n"},
      {"T|ENCRYPT=0\n\n", "T|ENCRYPT=0\n\n"},
      {"T|ENCRYPT=12x\n\n", "T|ENCRYPT=00x\n\n"},
      {"T|ENCRYPT =1\n\n", "T|ENCRYPT =0\n\n"},
      {"T|ENCRYPT = 1\n\n", "T|ENCRYPT =00\n\n"},
      // "ENCRYPT=" wins over an earlier "ENCRYPT =".
      {"ENCRYPT =1|ENCRYPT=1\n\n", "ENCRYPT =1|ENCRYPT=0\n\n"},
      // Only the first occurrence changes.
      {"V=ENCRYPT=7|ENCRYPT=1\n\n", "V=ENCRYPT=0|ENCRYPT=1\n\n"},
      // Neither key, or no number after it: unchanged.
      {"TIME=1|TRVERSION=x\n\n", "TIME=1|TRVERSION=x\n\n"},
      {"T|ENCRYPT=\n\n", "T|ENCRYPT=\n\n"},
      {"T|ENCRYPT= -\n\n", "T|ENCRYPT= -\n\n"},
      {"T|ENCRYPT=x1\n\n", "T|ENCRYPT=x1\n\n"},
      {"T|encrypt=1\n\n", "T|encrypt=1\n\n"},
      // Nothing from the closing "\n\n" on changes.
      {"T|ENCRYPT=\n\n1", "T|ENCRYPT=\n\n1"},
      {"T|ENCRYPT= \n\n 1", "T|ENCRYPT= \n\n 1"},
      {"T|X=1\n\nENCRYPT=1", "T|X=1\n\nENCRYPT=1"},
      {"T|ENCRYPT =1\n\nENCRYPT=1", "T|ENCRYPT =0\n\nENCRYPT=1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char copy[trlog::kPathBufferSize];
    std::memset(copy, 'x', sizeof copy);
    trlog::UnscrambleHeaderCopy(copy, c.header);
    EXPECT_EQ(std::string(copy), c.expected) << c.header;
  }
}

TEST(UnscrambleHeaderCopy, KeepsAFullLengthHeader) {
  // The longest header text the split reads: 100 bytes.
  std::string header = "TIME=2024-01-02 03:04:05|TRVERSION=" +
                       std::string(53, 'v') + "|ENCRYPT=1\n\n";
  ASSERT_EQ(header.size(), 100u);
  char copy[trlog::kPathBufferSize];
  trlog::UnscrambleHeaderCopy(copy, header.c_str());
  header[header.size() - 3] = '0';
  EXPECT_EQ(std::string(copy), header);
}

}  // namespace
