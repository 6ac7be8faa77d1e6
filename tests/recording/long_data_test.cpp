// TrRecordData with more data than one record holds (99,999 bytes): the
// chunk becomes consecutive records of 99,999 bytes, the last one the rest,
// with one tag, direction and time, each scrambled like any record, and the
// result is the sum of their sizes. The core linked into this program is
// called through its exports, under a clock that moves on at every reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/messages.h"
#include "format/record_format.h"
#include "support/fault_calls.h"
#include "support/test_support.h"
#include "trlog.h"

namespace {

constexpr int kLargest = 99999;

// A clock that reads 04:05:07 first and one second later at every reading.
int g_readings = 0;
trlog::platform::CalendarTime MovingClock() {
  const int second = 7 + g_readings++;
  return trlog::platform::CalendarTime{2024, 2, 29, 4, 5 + second / 60,
                                       second % 60};
}

test::Faults WithMovingClock() {
  g_readings = 0;
  test::Faults faults;
  faults.clock = MovingClock;
  return faults;
}

// Data of every byte value, the record marker and line feeds among them.
std::string DataOf(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  return data;
}

// The records a call writes: one per piece of at most 99,999 bytes, all
// stamped with the clock's reading at minute 05 and second 08 (the header
// line took 07).
std::string RecordsOf(const std::string& tag, const std::string& direction,
                      const std::string& data) {
  std::string records;
  std::size_t done = 0;
  do {
    const std::string piece = data.substr(done, kLargest);
    records += "\xFE\xFF" + tag + direction + "-" +
               std::to_string(piece.size()) + "-05:08\n" + piece + "\n\n";
    done += piece.size();
  } while (done < data.size());
  return records;
}

class LongDataTest : public ::testing::Test {
 protected:
  void SetUp() override { TrEndMonitor(0); }
  void TearDown() override { TrEndMonitor(0); }
};

// The bytes of the file and the result, plain and scrambled, at the limit
// and past it.
TEST_F(LongDataTest, BecomesConsecutiveRecords) {
  const int lengths[] = {kLargest,         kLargest + 1, 2 * kLargest - 1,
                         2 * kLargest,     2 * kLargest + 1,
                         3 * kLargest + 17, 1 << 20};
  for (int flag : {0, 1, 5}) {
    for (int length : lengths) {
      SCOPED_TRACE("flag " + std::to_string(flag) + " length " +
                   std::to_string(length));
      test::ScratchDirectory dir;
      const std::string data = DataOf(static_cast<std::size_t>(length));
      std::string buffer = data;
      int result = 0;
      {
        test::FaultScope clock(WithMovingClock());
        ASSERT_EQ(TrSetMonitor(dir.path().c_str(), 0, "long", flag), 0);
        result = TrRecordData("12", "R", &buffer[0], length);
        TrEndMonitor(0);
      }
      EXPECT_TRUE(buffer == data);
      const std::string bytes = test::ReadFile(dir / "GR000000.trc");
      const std::size_t header = bytes.find("\n\n") + 2;
      std::string records = RecordsOf("12", "R", data);
      if (flag == 1) records = test::Xor(records, trlog::kKeyByte);
      EXPECT_EQ(result, static_cast<int>(records.size()));
      EXPECT_TRUE(bytes.substr(header) == records);
    }
  }
}

// With no recording file open nothing is written and the result is the
// same sum.
TEST_F(LongDataTest, TheResultWithNoFileOpen) {
  for (int length : {kLargest, kLargest + 1, 5 * kLargest + 3}) {
    SCOPED_TRACE(length);
    const std::string data = DataOf(static_cast<std::size_t>(length));
    test::FaultScope clock(WithMovingClock());
    g_readings = 1;
    EXPECT_EQ(TrRecordData("1", "S", data.data(), length),
              static_cast<int>(RecordsOf("1", "S", data).size()));
  }
}

// A split gives the chunk back whole in the direction's stream, with no
// message but the end of the file, and in the tag's file record by record.
TEST_F(LongDataTest, SplitsBackWhole) {
  const std::string data = DataOf(2 * kLargest + 500);
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    test::ScratchDirectory dir;
    {
      test::FaultScope clock(WithMovingClock());
      ASSERT_EQ(TrSetMonitor(dir.path().c_str(), 0, "long", flag), 0);
      TrRecordData("7", "S", data.data(), static_cast<int>(data.size()));
      TrRecordData("7", "R", "ok", 2);
      TrEndMonitor(0);
    }
    const std::string source = dir / "GR000000.trc";
    const std::string header =
        test::ReadFile(source).substr(0, test::ReadFile(source).find("\n\n") + 2);
    std::vector<char> path(source.begin(), source.end());
    path.push_back('\0');
    EXPECT_EQ(TrSplitFile(path.data(), 1), 1);
    const std::string outputs = dir / "GR000000";
    EXPECT_TRUE(test::ReadFile(test::Join(outputs, "GR000000_7_S.trc")) ==
                header + data);
    EXPECT_EQ(test::LogMessages(test::ReadFile(dir / "LogonError.txt")),
              std::vector<std::string>{trlog::messages::kEndOfFileReached});
  }
}

}  // namespace
