// One process records while this one splits the same recording again and
// again, through the built library: every split opens the recording in
// spite of the recorder's handle, every output holds the records recorded
// so far, whole and in order, and once the recorder has closed the
// recording it splits completely.
//
// The recorder is this program again: on Windows a second process started
// with the recording directory in TRLOG_RECORDER_DIR, natively a forked
// child.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "files/messages.h"
#include "support/child_process.h"
#include "support/library_loader.h"
#include "support/test_support.h"

namespace {

namespace msg = trlog::messages;
using Log = std::vector<std::string>;

// Names the recording directory in the recorder's environment.
const char kRecorderVariable[] = "TRLOG_RECORDER_DIR";

constexpr int kRecords = 2000;
// Bounds of the splitting while the recorder runs.
constexpr int kMostSplits = 400;
constexpr int kMostWaits = 30000;  // pauses of about a millisecond

const std::string kRecordingName = "GR000000.trc";
// Made by the test once it has split the recording while half of it was
// written; the recorder waits for it before it writes the rest.
const std::string kGoOnName = "go-on";
const std::string kBase = "GR000000";
using test::kLogName;

struct Expected {
  std::string tag;
  std::string direction;
  std::string data;
};

// The i-th record: three tags, both directions, data of 2 to 200 bytes
// that holds line feeds, '-', 'S', 'R' and the record marker.
Expected RecordOf(int i) {
  static const char* const kTags[] = {"1", "A", "12"};
  static const char kFiller[] = "abc-SR\n\xFE\xFF";
  Expected record{kTags[i % 3], (i / 3) % 2 ? "R" : "S", std::to_string(i)};
  record.data += ':';
  const int extra = (i * 37) % 199;
  for (int j = 0; j < extra; ++j) {
    record.data += kFiller[(i + j) % (sizeof kFiller - 1)];
  }
  return record;
}

const std::vector<Expected>& AllRecords() {
  static const std::vector<Expected> records = [] {
    std::vector<Expected> all;
    for (int i = 0; i < kRecords; ++i) all.push_back(RecordOf(i));
    return all;
  }();
  return records;
}

// The recorder pauses after every kRecordsPerPause records. Splits under
// Wine are slower, so there the recording is made to last longer.
#ifdef _WIN32
constexpr int kRecordsPerPause = 1;
constexpr int kPauseMilliseconds = 2;
#else
constexpr int kRecordsPerPause = 2;
constexpr int kPauseMilliseconds = 1;
#endif

// Records every record, scrambled, into directory, pausing now and then so
// that the recording lasts long enough to be split many times meanwhile.
int RecordInto(const std::string& directory) {
  const test::LoadedLibrary& lib = test::Library();
  if (!lib.loaded()) return 2;
  lib.EndMonitor(0);
  if (lib.SetMonitor(directory.c_str(), 0, "concurrency", 1) != 0) return 3;
  for (int i = 0; i < kRecords; ++i) {
    const Expected& record = AllRecords()[static_cast<std::size_t>(i)];
    lib.RecordData(record.tag.c_str(), record.direction.c_str(),
                   record.data.data(), static_cast<int>(record.data.size()));
    if (i % kRecordsPerPause == kRecordsPerPause - 1) {
      test::Pause(kPauseMilliseconds);
    }
    // So that some split sees part of the recording however the two
    // processes are scheduled.
    if (i == kRecords / 2) {
      const std::string go_on = test::Join(directory, kGoOnName);
      for (int w = 0; w < 4 * kMostWaits && !test::Exists(go_on); ++w) {
        test::Pause();
      }
    }
  }
  lib.EndMonitor(0);
  return 0;
}

// The records seen by one split: how many, counted from the first; or
// a failure found in its outputs.
struct Seen {
  int records = 0;
  std::string failure;  // empty when the outputs are a sound prefix
};

// Whether the outputs hold, per file, exactly the records of that file
// among the first n: n is found from the counts.
Seen Consistent(const std::map<std::string, int>& counts,
                std::string (*file_of)(const Expected&)) {
  Seen seen;
  for (const auto& count : counts) seen.records += count.second;
  std::map<std::string, int> among_first;
  for (int i = 0; i < seen.records && i < kRecords; ++i) {
    ++among_first[file_of(AllRecords()[static_cast<std::size_t>(i)])];
  }
  if (seen.records > kRecords || among_first != counts) {
    seen.failure = "the records are not the first " +
                   std::to_string(seen.records);
  }
  return seen;
}

std::string TagFileOf(const Expected& record) {
  return kBase + "_" + record.tag + ".trc";
}

std::string StreamFileOf(const Expected& record) {
  return kBase + "_" + record.tag + "_" + record.direction + ".trc";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one record of an output at bytes[at]: the number of bytes it takes
// there, or std::string::npos when the bytes are not that record.
using RecordReader = std::size_t (*)(const std::string& bytes, std::size_t at,
                                     const Expected& record);

// Each output file is the header, then its records in recording order, each
// as read_record reads it; file_of names the file a record goes to.
Seen CheckOutputs(const std::string& outputs, const std::string& header,
                  std::string (*file_of)(const Expected&),
                  RecordReader read_record) {
  std::map<std::string, std::vector<const Expected*>> by_file;
  for (const Expected& record : AllRecords()) {
    by_file[file_of(record)].push_back(&record);
  }
  std::map<std::string, int> counts;
  for (const std::string& name : test::ListDirectory(outputs)) {
    const auto expected = by_file.find(name);
    if (expected == by_file.end()) return Seen{0, "unexpected file " + name};
    const std::string bytes = test::ReadFile(test::Join(outputs, name));
    if (bytes.compare(0, header.size(), header) != 0) {
      return Seen{0, name + ": the header differs"};
    }
    std::size_t at = header.size();
    int k = 0;
    while (at < bytes.size()) {
      if (k == static_cast<int>(expected->second.size())) {
        return Seen{0, name + ": more records than recorded"};
      }
      const std::size_t size = read_record(
          bytes, at, *expected->second[static_cast<std::size_t>(k)]);
      if (size == std::string::npos) {
        return Seen{0, name + ": record " + std::to_string(k + 1) +
                           " of the file differs"};
      }
      at += size;
      ++k;
    }
    if (k == 0) return Seen{0, name + ": no record"};
    counts[name] = k;
  }
  return Consistent(counts, file_of);
}

// Split mode 0: "<direction>-<length>-mm:ss\n", the data and "\n\n".
std::size_t ReadTagRecord(const std::string& bytes, std::size_t at,
                          const Expected& record) {
  const std::string line =
      record.direction + "-" + std::to_string(record.data.size()) + "-";
  const std::size_t time = at + line.size();
  const bool sound =
      bytes.compare(at, line.size(), line) == 0 && time + 6 <= bytes.size() &&
      IsDigit(bytes[time]) && IsDigit(bytes[time + 1]) &&
      bytes[time + 2] == ':' && IsDigit(bytes[time + 3]) &&
      IsDigit(bytes[time + 4]) && bytes[time + 5] == '\n' &&
      bytes.compare(time + 6, record.data.size() + 2, record.data + "\n\n") ==
          0;
  return sound ? line.size() + 6 + record.data.size() + 2 : std::string::npos;
}

// Split mode 1: the data alone, back to back.
std::size_t ReadStreamRecord(const std::string& bytes, std::size_t at,
                             const Expected& record) {
  return bytes.compare(at, record.data.size(), record.data) == 0
             ? record.data.size()
             : std::string::npos;
}

// Splits a writable copy of path as the host does.
int Split(const std::string& path, int mode) {
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  return test::Library().SplitFile(buffer.data(), mode);
}

// One split into a fresh output directory and a fresh log: its result, the
// records its outputs hold, and its messages.
struct SplitOutcome {
  int result;
  Seen seen;
  Log log;
};

SplitOutcome SplitAfresh(const test::ScratchDirectory& scratch, int mode,
                         const std::string& header) {
  test::RemoveTree(scratch / kBase);
  test::RemoveTree(scratch / kLogName);
  SplitOutcome outcome;
  outcome.result = Split(scratch / kRecordingName, mode);
  outcome.seen =
      mode == 0
          ? CheckOutputs(scratch / kBase, header, TagFileOf, ReadTagRecord)
          : CheckOutputs(scratch / kBase, header, StreamFileOf,
                         ReadStreamRecord);
  outcome.log = test::LogMessages(test::ReadFile(scratch / kLogName));
  return outcome;
}

std::string HeaderOf(const std::string& bytes) {
  const std::size_t end = bytes.find("\n\n");
  return end == std::string::npos ? "" : bytes.substr(0, end + 2);
}

TEST(RecordWhileSplit, RecordsWhileAnotherSplits) {
  ASSERT_TRUE(test::Library().loaded()) << "cannot load " << TRLOG_LIBRARY_PATH;
  test::ScratchDirectory scratch;
  const std::string recording = scratch / kRecordingName;
  test::ChildProcess recorder(kRecorderVariable, scratch.path(), RecordInto);
  ASSERT_TRUE(recorder.Started());

  // A split before the header line is whole would rightly give 0.
  std::string header;
  for (int i = 0; i < kMostWaits && header.empty(); ++i) {
    header = HeaderOf(test::ReadFile(recording));
    if (header.empty()) test::Pause();
  }
  ASSERT_FALSE(header.empty()) << "the recorder made no recording";

  const Log end = {msg::kEndOfFileReached};
  const Log cut_short = {msg::kDataTruncated};
  int splits = 0;
  int partial = 0;  // splits that saw part of the recording
  int cut = 0;      // splits that met a record still being written
  bool sound = true;
  while (sound && splits < kMostSplits && recorder.Running()) {
    for (int mode : {1, 0}) {
      const SplitOutcome outcome = SplitAfresh(scratch, mode, header);
      ++splits;
      const std::string where = "split " + std::to_string(splits) +
                                " (mode " + std::to_string(mode) + ")";
      EXPECT_EQ(outcome.result, 1) << where;
      EXPECT_EQ(outcome.seen.failure, "") << where;
      EXPECT_TRUE(outcome.log == end || outcome.log == cut_short)
          << where << ": " << testing::PrintToString(outcome.log);
      sound = outcome.result == 1 && outcome.seen.failure.empty() &&
              (outcome.log == end || outcome.log == cut_short);
      if (!sound) break;
      if (outcome.seen.records < kRecords) ++partial;
      if (outcome.log == cut_short) ++cut;
    }
    if (splits == 2) test::WriteFile(scratch / kGoOnName, "");
  }
  EXPECT_EQ(recorder.Wait(), 0);
  EXPECT_GT(partial, 0) << "no split ran while the recorder was recording";

  // Closed, the recording splits whole.
  for (int mode : {1, 0}) {
    const SplitOutcome outcome = SplitAfresh(scratch, mode, header);
    EXPECT_EQ(outcome.result, 1) << "mode " << mode;
    EXPECT_EQ(outcome.seen.failure, "") << "mode " << mode;
    EXPECT_EQ(outcome.seen.records, kRecords) << "mode " << mode;
    EXPECT_EQ(outcome.log, end) << "mode " << mode;
  }
  std::printf("%d records; %d splits while recording, %d of them of part of "
              "the recording, %d ending in a record still being written\n",
              kRecords, splits, partial, cut);
}

}  // namespace

// The recorder when started as one, else the tests.
int main(int argc, char** argv) {
  return test::RunChildOrTests(argc, argv, kRecorderVariable, RecordInto);
}
