// TrRecordData through the built library: the bytes of each record, its
// scrambling, its result, and what happens with no recording file open.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "format/record_format.h"
#include "support/library_loader.h"
#include "support/test_support.h"

namespace {

using trlog::kKeyByte;

std::string MinSec(const test::UtcTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", t.minute, t.second);
  return text;
}

// One call of TrRecordData into a fresh recording.
struct Recorded {
  int result = 0;
  std::string header;   // the file's header line
  std::string records;  // everything after it
  std::string data_after;  // the caller's bytes after the call
};

class RecordDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << "cannot load " << TRLOG_LIBRARY_PATH;
    lib.EndMonitor(0);
  }
  void TearDown() override { lib.EndMonitor(0); }

  // Opens a fresh recording with flag, runs calls, closes it and splits what
  // the file holds into its header line and the rest. The clock is read
  // around the whole body, so mm:ss is the same for every record in it.
  template <typename Calls>
  Recorded Record(int flag, Calls calls, test::UtcTime* clock) {
    Recorded recorded;
    *clock = test::WithSteadyClock([&] {
      test::ScratchDirectory scratch;
      lib.EndMonitor(0);
      ASSERT_EQ(lib.SetMonitor(scratch.path().c_str(), 0, "w", flag), 0);
      const std::string path = scratch / "GR000000.trc";
      recorded.header = test::ReadFile(path);
      calls(&recorded);
      lib.EndMonitor(0);
      const std::string bytes = test::ReadFile(path);
      ASSERT_EQ(bytes.substr(0, recorded.header.size()), recorded.header);
      recorded.records = bytes.substr(recorded.header.size());
    });
    return recorded;
  }

  Recorded RecordOne(int flag, const char* tag, const char* direction,
                     const std::string& data, int length,
                     test::UtcTime* clock) {
    return Record(
        flag,
        [&](Recorded* recorded) {
          std::vector<char> buffer(data.begin(), data.end());
          buffer.push_back('\0');
          recorded->result =
              lib.RecordData(tag, direction, buffer.data(), length);
          recorded->data_after.assign(buffer.data(), data.size());
        },
        clock);
  }

  const test::LoadedLibrary& lib = test::Library();
};

// ---- The worked examples -----------------------------------------------------

TEST_F(RecordDataTest, WritesEachRecordByteForByte) {
  struct Case {
    int flag;
    const char* tag;
    const char* direction;
    std::string data;
    int length;
    int result;
    // The unscrambled record: before_clock + "mm:ss" + after_clock.
    std::string before_clock, after_clock;
  };
  const std::string abc = "abc";
  const std::string marks = test::Bytes("\xFE\xFF\n\n\0\xFE");
  const Case cases[] = {
      {0, "1", "S", abc, 3, 18, test::Bytes("\xFE\xFF" "1S-3-"), "\nabc\n\n"},
      {1, "1", "S", abc, 3, 18, test::Bytes("\xFE\xFF" "1S-3-"), "\nabc\n\n"},
      {0, "", "R", "", 0, 14, test::Bytes("\xFE\xFF" "R-0-"), "\n\n\n"},
      {1, "", "R", "", 0, 14, test::Bytes("\xFE\xFF" "R-0-"), "\n\n\n"},
      // A negative length writes nothing; the result is the head's 15
      // bytes, the length and the trailer's 2.
      {0, "12", "S", "hello", -5, 12, "", ""},
      {1, "12", "S", "hello", -5, 12, "", ""},
      // Only flag 1 scrambles.
      {5, "1", "S", abc, 3, 18, test::Bytes("\xFE\xFF" "1S-3-"), "\nabc\n\n"},
      {-1, "1", "S", abc, 3, 18, test::Bytes("\xFE\xFF" "1S-3-"), "\nabc\n\n"},
      // Data holding markers, line feeds and a zero byte goes unchanged.
      {0, "7", "R", marks, 6, 21, test::Bytes("\xFE\xFF" "7R-6-"),
       "\n" + marks + "\n\n"},
      {1, "7", "R", marks, 6, 21, test::Bytes("\xFE\xFF" "7R-6-"),
       "\n" + marks + "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("flag ") + std::to_string(c.flag) + ", tag '" +
                 c.tag + "', length " + std::to_string(c.length));
    test::UtcTime clock;
    Recorded recorded =
        RecordOne(c.flag, c.tag, c.direction, c.data, c.length, &clock);
    const std::string plain =
        c.length < 0 ? "" : c.before_clock + MinSec(clock) + c.after_clock;
    EXPECT_EQ(recorded.result, c.result);
    // The result is how much the file grew, where anything was written.
    EXPECT_EQ(static_cast<int>(recorded.records.size()),
              c.length < 0 ? 0 : recorded.result);
    EXPECT_EQ(recorded.records,
              c.flag == trlog::kScrambled ? test::Xor(plain, kKeyByte) : plain);
    EXPECT_EQ(recorded.data_after, c.data) << "the caller's bytes changed";
    EXPECT_NE(recorded.header.find("|ENCRYPT=" + std::to_string(c.flag) +
                                   "\n\n"),
              std::string::npos);
  }
}

TEST_F(RecordDataTest, RecordsFollowTheHeaderLineInCallOrder) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    test::UtcTime clock;
    Recorded recorded = Record(
        flag,
        [&](Recorded*) {
          EXPECT_EQ(lib.RecordData("1", "S", "ls\n", 3), 18);
          EXPECT_EQ(lib.RecordData("1", "R", "a b\r\n", 5), 20);
          EXPECT_EQ(lib.RecordData("", "R", nullptr, 0), 14);  // no data
          EXPECT_EQ(lib.RecordData("2", "S", "x", 1), 16);
        },
        &clock);
    const std::string t = MinSec(clock);
    const std::string plain = test::Bytes("\xFE\xFF") + "1S-3-" + t +
                              "\nls\n\n\n" + test::Bytes("\xFE\xFF") +
                              "1R-5-" + t + "\na b\r\n\n\n" +
                              test::Bytes("\xFE\xFF") + "R-0-" + t + "\n\n\n" +
                              test::Bytes("\xFE\xFF") + "2S-1-" + t + "\nx\n\n";
    EXPECT_EQ(recorded.records, flag == 1 ? test::Xor(plain, kKeyByte) : plain);
    EXPECT_EQ(recorded.header.substr(0, 5), "TIME=");
  }
}

// ---- Negative lengths ------------------------------------------------------------

// A host that passes a failed read's result straight on: the call writes
// nothing, its result is still the size its record would take, and the
// records around it are written and split as if it had not been made.
TEST_F(RecordDataTest, ANegativeLengthWritesNothingAndHidesNoRecord) {
  const int lengths[] = {-1, -5, -99999, -100000, INT_MIN};
  for (int flag : {0, 1}) {
    for (int length : lengths) {
      SCOPED_TRACE("flag " + std::to_string(flag) + ", length " +
                   std::to_string(length));
      test::UtcTime clock;
      std::string split;
      Recorded recorded = Record(
          flag,
          [&](Recorded* r) {
            EXPECT_EQ(lib.RecordData("1", "S", "ab", 2), 17);
            r->result = lib.RecordData("12", "R", "hello", length);
            EXPECT_EQ(lib.RecordData("1", "R", "xyz", 3), 18);
          },
          &clock);
      // Marker, "12R-", the length text, "-mm:ss\n", then length and the
      // trailer's 2.
      const long long head = 2 + 4 + std::to_string(length).size() + 7;
      EXPECT_EQ(recorded.result, static_cast<int>(head + length + 2));
      const std::string t = MinSec(clock);
      const std::string plain = test::Bytes("\xFE\xFF") + "1S-2-" + t +
                                "\nab\n\n" + test::Bytes("\xFE\xFF") +
                                "1R-3-" + t + "\nxyz\n\n";
      EXPECT_EQ(recorded.records,
                flag == 1 ? test::Xor(plain, kKeyByte) : plain);

      // Both records reach the split.
      test::ScratchDirectory scratch;
      const std::string path = scratch / "GR000000.trc";
      test::WriteFile(path, recorded.header + recorded.records);
      test::WritableText source(path);
      EXPECT_EQ(lib.SplitFile(source.get(), 1), 1);
      const std::string streams = scratch / "GR000000";
      EXPECT_EQ(test::ReadFile(test::Join(streams, "GR000000_1_S.trc")),
                recorded.header + "ab");
      EXPECT_EQ(test::ReadFile(test::Join(streams, "GR000000_1_R.trc")),
                recorded.header + "xyz");
    }
  }
}

// ---- Large records -------------------------------------------------------------

TEST_F(RecordDataTest, LargeRecordsAreWrittenWholeAndScrambledInFull) {
  for (int flag : {0, 1}) {
    for (int size : {4095, 4096, 4097, 99999}) {
      SCOPED_TRACE("flag " + std::to_string(flag) + ", " +
                   std::to_string(size) + " bytes");
      std::string data(static_cast<std::size_t>(size), '\0');
      for (int i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 251);
      test::UtcTime clock;
      Recorded recorded = RecordOne(flag, "1", "R", data, size, &clock);
      const std::string head = test::Bytes("\xFE\xFF") + "1R-" +
                               std::to_string(size) + "-" + MinSec(clock) +
                               "\n";
      const std::string plain = head + data + "\n\n";
      EXPECT_EQ(recorded.result, static_cast<int>(plain.size()));
      ASSERT_EQ(recorded.records.size(), plain.size());
      EXPECT_TRUE(recorded.records ==
                  (flag == 1 ? test::Xor(plain, kKeyByte) : plain));
      EXPECT_TRUE(recorded.data_after == data) << "the caller's bytes changed";
    }
  }
}

// ---- A record head too long for its buffer ----------------------------------------

TEST_F(RecordDataTest, HeadTooLongForItsBufferWritesNothing) {
  // The head is the tag plus 12 bytes here: 247 gives 259 bytes, the most.
  for (int flag : {0, 1}) {
    for (std::size_t tag_length : {247u, 248u, 300u}) {
      SCOPED_TRACE("flag " + std::to_string(flag) + ", tag of " +
                   std::to_string(tag_length));
      const std::string tag(tag_length, 't');
      test::UtcTime clock;
      Recorded recorded = RecordOne(flag, tag.c_str(), "S", "abc", 3, &clock);
      EXPECT_EQ(recorded.result, static_cast<int>(tag_length + 12 + 3 + 2));
      if (tag_length == 247) {
        const std::string plain = test::Bytes("\xFE\xFF") + tag + "S-3-" +
                                  MinSec(clock) + "\nabc\n\n";
        EXPECT_EQ(recorded.records,
                  flag == 1 ? test::Xor(plain, kKeyByte) : plain);
      } else {
        EXPECT_EQ(recorded.records, "");
      }
    }
  }
}

// ---- No recording file open --------------------------------------------------------

struct Call {
  const char* tag;
  const char* direction;
  const char* data;
  int length;
  int result;
};

const Call kCalls[] = {
    {"1", "S", "abc", 3, 18},
    {"", "R", "", 0, 14},
    {"12", "S", "hello", -5, 12},
    {"ABC", "R", "0123456789", 10, 28},
};

TEST_F(RecordDataTest, NoFileOpenGivesTheSameResultsAndWritesNothing) {
  test::ScratchDirectory scratch;
  const std::string missing_parent =
      test::Join(scratch / "missing", "rec");

  struct State {
    const char* name;
    std::function<void()> enter;
  };
  const State states[] = {
      {"never opened", [&] { lib.EndMonitor(0); }},
      {"after TrInitMonitor",
       [&] {
         lib.EndMonitor(0);
         ASSERT_EQ(lib.SetMonitor(scratch.path().c_str(), 0, "w", 0), 0);
         lib.InitMonitor(0);
       }},
      {"after TrEndMonitor",
       [&] {
         ASSERT_EQ(lib.SetMonitor(scratch.path().c_str(), 0, "w", 1), 0);
         lib.EndMonitor(0);
       }},
      {"after a failed TrSetMonitor",
       [&] { ASSERT_EQ(lib.SetMonitor(missing_parent.c_str(), 0, "w", 1), 1); }},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    state.enter();
    const std::vector<std::string> names = test::ListDirectory(scratch.path());
    std::vector<std::string> contents;
    for (const std::string& name : names) {
      contents.push_back(test::ReadFile(scratch / name));
    }
    for (const Call& call : kCalls) {
      std::string data = call.data;
      EXPECT_EQ(lib.RecordData(call.tag, call.direction, &data[0], call.length),
                call.result)
          << "tag '" << call.tag << "'";
      EXPECT_EQ(data, call.data);
    }
    ASSERT_EQ(test::ListDirectory(scratch.path()), names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(test::ReadFile(scratch / names[i]), contents[i]) << names[i];
    }
  }
}

}  // namespace
