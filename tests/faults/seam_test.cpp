// Faults the operating system cannot easily be made to give, put under the
// platform layer of the core linked into this program: opens that fail as
// on a sharing violation, writes that stop part-way, files that stop
// growing, allocations that fail. They run alike natively and under Wine.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "faults/fault_fixtures.h"
#include "files/messages.h"
#include "format/record_format.h"
#include "support/fault_calls.h"
#include "support/test_support.h"
#include "trlog.h"

namespace {

namespace msg = trlog::messages;
using namespace faults;
using Outputs = Files;

const trlog::platform::CalendarTime kNoon = {2024, 2, 29, 4, 5, 7};

trlog::platform::CalendarTime Noon() { return kNoon; }

test::Faults AtNoon() {
  test::Faults faults;
  faults.clock = Noon;
  return faults;
}

Outputs OutputsIn(const std::string& directory) {
  return test::ReadDirectoryFiles(test::Join(directory, kBase));
}

int Split(const std::string& path, int mode) {
  return TrSplitFile(test::WritableText(path).get(), mode);
}

// The chunks recorded at a fixed time into directory, with this flag.
void Record(const std::string& directory, int flag) {
  test::FaultScope clock(AtNoon());
  TrEndMonitor(0);
  ASSERT_EQ(TrSetMonitor(directory.c_str(), 0, "seam", flag), 0);
  for (const Chunk& chunk : kChunks) {
    TrRecordData(chunk.tag, chunk.direction, chunk.data.data(),
                 static_cast<int>(chunk.data.size()));
  }
  TrEndMonitor(0);
}

// What a split gives where nothing fails.
struct Reference {
  Outputs outputs;
  Log log;
};

class SeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TrEndMonitor(0);
    ASSERT_NO_FATAL_FAILURE(Record(scratch.path(), 1));
    path = scratch / kRecordingName;
    recording = test::ReadFile(path);
    ASSERT_FALSE(recording.empty());
  }
  void TearDown() override { TrEndMonitor(0); }

  // What splits of the recording give where nothing fails.
  Reference ReferenceSplit(int mode, int splits = 1) {
    test::ScratchDirectory dir;
    test::WriteFile(dir / kRecordingName, recording);
    for (int i = 0; i < splits; ++i) {
      EXPECT_EQ(Split(dir / kRecordingName, mode), 1);
    }
    return Reference{OutputsIn(dir.path()), LogIn(dir.path())};
  }

  // Clears what an earlier split left.
  void Clean() {
    test::RemoveTree(scratch / kBase);
    test::RemoveTree(scratch / kLogName);
  }

  test::ScratchDirectory scratch;
  std::string path;
  std::string recording;
};

// ---- Opens that fail as on a sharing violation -----------------------------

// The source, an existing output or the log cannot be opened because
// another program holds it: the source gives 0 and its message; the output
// is passed over without a message while the others get their records; the
// log's entries are dropped and the split goes on.
TEST_F(SeamTest, OpensThatFailAsHeldByAnotherProgram) {
  for (int mode : kModes) {
    const Reference once = ReferenceSplit(mode, 1);
    const Reference twice = ReferenceSplit(mode, 2);
    ASSERT_FALSE(once.outputs.empty());
    const std::string output = once.outputs.begin()->first;
    struct Case {
      std::string held;
      bool split_before;  // the outputs exist from an earlier split
      int result;
      Outputs outputs;
      Log log;
    };
    Outputs output_held = twice.outputs;
    output_held[output] = once.outputs.at(output);
    const Case cases[] = {
        {test::Join(scratch.path(), kRecordingName), false, 0, {},
         {msg::kSourceOpenFailed}},
        {test::Join(kBase, output), true, 1, output_held, twice.log},
        {kLogName, false, 1, once.outputs, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", held " + c.held);
      Clean();
      if (c.split_before) EXPECT_EQ(Split(path, mode), 1);
      test::Faults faults;
      faults.failing_open = c.held;
      {
        test::FaultScope scope(faults);
        EXPECT_EQ(Split(path, mode), c.result);
      }
      EXPECT_EQ(test::ReadFile(path), recording);
      EXPECT_EQ(OutputsIn(scratch.path()), c.outputs);
      EXPECT_EQ(LogIn(scratch.path()), c.log);
    }
  }
}

// ---- Writes that stop part-way ---------------------------------------------

// Every output stops growing at a size, as under a file size limit: each
// holds the first bytes of what it would hold, and the split goes on to its
// normal end with the same log.
TEST_F(SeamTest, OutputsThatStopGrowing) {
  const std::size_t header = recording.find("\n\n") + 2;
  for (int mode : kModes) {
    const Reference reference = ReferenceSplit(mode);
    for (std::size_t extra : {0u, 1u, 5u, 20u, 60u, 150u}) {
      const std::size_t limit = header + extra;
      SCOPED_TRACE("mode " + std::to_string(mode) + " limit " +
                   std::to_string(limit));
      Clean();
      test::Faults faults;
      faults.write_path = ".trc";
      faults.file_size_limit = static_cast<std::int64_t>(limit);
      {
        test::FaultScope scope(faults);
        EXPECT_EQ(Split(path, mode), 1);
      }
      EXPECT_EQ(OutputsIn(scratch.path()), CutTo(reference.outputs, limit));
      EXPECT_EQ(LogIn(scratch.path()), reference.log);
    }
  }
}

// Each log entry is one write at the log's end: when it fails, no piece of
// the entry stays, and the next entry follows the last whole one.
TEST_F(SeamTest, ALogEntryWhoseWriteFailsLeavesNothing) {
  const Reference reference = ReferenceSplit(1);
  ASSERT_EQ(reference.log, Log{msg::kEndOfFileReached});
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    Clean();
    test::Faults faults;
    faults.write_path = kLogName;
    faults.failing_write = failing;
    faults.bytes_before_failing = 10;
    {
      test::FaultScope scope(faults);
      for (int split = 0; split < 3; ++split) EXPECT_EQ(Split(path, 1), 1);
      EXPECT_EQ(scope.writes(), 3);
    }
    EXPECT_EQ(LogIn(scratch.path()), Log(2, msg::kEndOfFileReached));
  }
}

// A recording write that fails or stops part-way changes no result, and
// the records after it are written as usual.
TEST_F(SeamTest, RecordingWritesThatFail) {
  struct Case {
    int failing_write;  // counted from the header line's write
    std::uint32_t bytes;
    bool later_writes_fail;
  };
  const Case cases[] = {
      {1, 0, false}, {1, 20, false}, {3, 2, false},
      {5, 0, false}, {5, 0, true},   {8, 1, true},
  };
  const std::size_t header = recording.find("\n\n") + 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_write);
    test::ScratchDirectory dir;
    test::Faults faults = AtNoon();
    faults.failing_write = c.failing_write;
    faults.bytes_before_failing = c.bytes;
    faults.later_writes_fail = c.later_writes_fail;
    // The writes as the file receives them: header, then head, data and
    // trailer of each record.
    std::vector<std::string> writes = {recording.substr(0, header)};
    std::size_t at = header;
    {
      test::FaultScope scope(faults);
      TrEndMonitor(0);
      ASSERT_EQ(TrSetMonitor(dir.path().c_str(), 0, "seam", 1), 0);
      for (const Chunk& chunk : kChunks) {
        const int size = TrRecordData(chunk.tag, chunk.direction,
                                      chunk.data.data(),
                                      static_cast<int>(chunk.data.size()));
        const std::size_t head = size - chunk.data.size() - 2;
        writes.push_back(recording.substr(at, head));
        writes.push_back(recording.substr(at + head, chunk.data.size()));
        writes.push_back(recording.substr(at + head + chunk.data.size(), 2));
        at += static_cast<std::size_t>(size);
      }
      TrEndMonitor(0);
      EXPECT_EQ(scope.writes(), 1 + 3 * kChunkCount);
    }
    std::string expected;
    for (int i = 0; i < static_cast<int>(writes.size()); ++i) {
      const int number = i + 1;
      if (number < c.failing_write) expected += writes[i];
      if (number == c.failing_write) expected += writes[i].substr(0, c.bytes);
      if (number > c.failing_write && !c.later_writes_fail) {
        expected += writes[i];
      }
    }
    EXPECT_EQ(test::ReadFile(dir / kRecordingName), expected);
  }
}

// ---- Allocations that fail -------------------------------------------------

// The head of a record of tag 12, direction R, at the fixed time.
std::string Head(std::size_t length) {
  return "\xFE\xFF" "12R-" + std::to_string(length) + "-05:07\n";
}

// A scrambled record larger than the writer's fixed buffer whose copy cannot
// be allocated is scrambled through the fixed buffer in pieces: the same
// bytes, and the caller's data unchanged.
TEST_F(SeamTest, ALargeScrambledRecordWhoseCopyCannotBeAllocated) {
  std::string data(3 * 4096 + 17, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>(i * 7);
  }
  const std::string kept = data;
  std::string bytes[2];
  for (int failing : {0, 1}) {
    test::ScratchDirectory dir;
    test::Faults faults = AtNoon();
    faults.failing_allocation = failing;
    test::FaultScope scope(faults);
    TrEndMonitor(0);
    ASSERT_EQ(TrSetMonitor(dir.path().c_str(), 0, "seam", 1), 0);
    EXPECT_EQ(TrRecordData("12", "R", &data[0], static_cast<int>(data.size())),
              static_cast<int>(Head(data.size()).size() + data.size() + 2));
    TrEndMonitor(0);
    EXPECT_EQ(scope.allocations(), 1);
    bytes[failing] = test::ReadFile(dir / kRecordingName);
  }
  EXPECT_EQ(data, kept);
  EXPECT_TRUE(bytes[0] == bytes[1]);
  const std::string record = Head(data.size()) + data + "\n\n";
  ASSERT_GT(bytes[1].size(), record.size());
  EXPECT_TRUE(bytes[1].substr(bytes[1].size() - record.size()) ==
              test::Xor(record, trlog::kKeyByte));
}

}  // namespace
