// Outputs that run out of room in the middle of a record, in every split
// mode and through both output policies (reopened for every record, as the
// library splits; kept open and buffered, as the tool splits): each output
// is a prefix of what the split writes with room to spare, and when the
// record whose append stopped is taken back by the length recovery, it is
// cut back to where it began and never further. Faults come from the
// platform layer (both builds) and, natively, from a real file size limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/messages.h"
#include "format/record_format.h"
#include "support/fault_calls.h"
#include "support/recording_fixtures.h"
#include "support/split_policies.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace msg = trlog::messages;
using Log = std::vector<std::string>;
using Outputs = std::map<std::string, std::string>;  // name -> bytes

const std::string kRecordingName = "GR000000.trc";
const std::string kBase = "GR000000";
using test::kLogName;

using test::kPolicies;
using test::OutputsIn;
using test::Policy;
using test::SplitWith;
const int kModes[] = {0, 1, 2};

// A scrambled recording of the header and these records.
std::string Scrambled(const std::vector<std::string>& records) {
  std::string body;
  for (const std::string& record : records) body += record;
  return test::HeaderLine("1") + test::Xor(body, trlog::kKeyByte);
}

// A sound record, one whose length text says 5 while 200 bytes follow
// (the recovery takes it back and gives it again), and a sound one after.
const std::string kFirst = test::Record("1", "S", std::string(600, 'a'));
const std::string kDamaged =
    test::Head("1", "S", "5") + std::string(200, 'b') + "\n\n";
const std::string kLast = test::Record("1", "S", "ccc");

Log LogIn(const std::string& directory) {
  return test::LogMessages(test::ReadFile(test::Join(directory, kLogName)));
}

struct Result {
  Outputs outputs;
  Log log;
};

// A split of recording with room to spare.
Result SplitOf(const std::string& recording, int mode) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / kRecordingName, recording);
  EXPECT_EQ(SplitWith(Policy::kReopening, scratch / kRecordingName, mode), 1);
  return Result{OutputsIn(scratch.path()), LogIn(scratch.path())};
}

// The one output of a split of these records.
std::string OutputOf(const std::vector<std::string>& records, int mode) {
  const Outputs outputs = SplitOf(Scrambled(records), mode).outputs;
  EXPECT_EQ(outputs.size(), 1u);
  return outputs.empty() ? std::string() : outputs.begin()->second;
}

// Where the damaged record begins in the output of a mode, and how much its
// first append (with the length its text says) holds.
struct Layout {
  std::size_t damaged_start;
  std::size_t damaged_first_size;
  std::string output;  // with room to spare
};

Layout LayoutOf(int mode) {
  Layout layout;
  layout.damaged_start = OutputOf({kFirst}, mode).size();
  const std::string as_said = test::Record("1", "S", "bbbbb");
  layout.damaged_first_size =
      OutputOf({kFirst, as_said}, mode).size() - layout.damaged_start;
  layout.output = OutputOf({kFirst, kDamaged, kLast}, mode);
  return layout;
}

// What an output holds when it stops growing at limit: a prefix up to the
// limit, but a record that stopped part-way and is taken back leaves
// nothing, and the records before it stay whole. The keeping policy cuts a
// record taken back in its buffer, where the disk never saw it: then the
// record given again fills the output up to the limit.
bool IsExpected(const std::string& output, const Layout& layout,
                std::size_t limit, Policy policy) {
  const std::string up_to_limit = layout.output.substr(0, limit);
  const std::size_t start = layout.damaged_start;
  if (limit > start && limit < start + layout.damaged_first_size) {
    return output == layout.output.substr(0, start) ||
           (policy == Policy::kKeeping && output == up_to_limit);
  }
  return output == up_to_limit;
}

// The limits worth trying: inside the first record, at and around where the
// damaged record begins, inside its first append, inside its repaired
// append, and past everything.
std::vector<std::size_t> Limits(const Layout& layout, std::size_t smallest) {
  const std::size_t start = layout.damaged_start;
  const std::size_t first = layout.damaged_first_size;
  std::vector<std::size_t> limits;
  for (std::size_t limit :
       {std::size_t{1}, std::size_t{40}, start - 1, start, start + 1,
        start + first / 2, start + first - 1, start + first,
        start + first + 100, layout.output.size() - 1,
        layout.output.size() + 10}) {
    if (limit >= smallest) limits.push_back(limit);
  }
  return limits;
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_ = Scrambled({kFirst, kDamaged, kLast});
    for (int mode : kModes) {
      layouts_[mode] = LayoutOf(mode);
      room_[mode] = SplitOf(recording_, mode);
    }
    // The repair is logged with room to spare.
    ASSERT_EQ(room_[0].log,
              (Log{test::Numbered(msg::kRecordLonger, 2, 195),
                   msg::kEndOfFileReached}));
  }

  // Splits a fresh copy of the recording with run (which splits the path
  // it is given) and checks the output and the log against room to spare.
  void ExpectPrefix(Policy policy, int mode, std::size_t limit,
                    const std::function<int(const std::string&)>& run) {
    test::ScratchDirectory scratch;
    const std::string path = scratch / kRecordingName;
    test::WriteFile(path, recording_);
    EXPECT_EQ(run(path), 1);
    const Outputs outputs = OutputsIn(scratch.path());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_TRUE(IsExpected(outputs.begin()->second, layouts_[mode], limit,
                           policy))
        << outputs.begin()->second;
    EXPECT_EQ(LogIn(scratch.path()), room_[mode].log);
    EXPECT_EQ(test::ReadFile(path), recording_);
  }

  std::string recording_;
  Layout layouts_[3];
  Result room_[3];
};

// Through the platform layer: the outputs stop growing at the limit while
// the log has room, as on a disk that fills up.
TEST_F(FullDiskTest, OutputsThatStopGrowingStayPrefixes) {
  for (Policy policy : kPolicies) {
    for (int mode : kModes) {
      for (std::size_t limit : Limits(layouts_[mode], 1)) {
        SCOPED_TRACE(std::string(test::PolicyName(policy)) + " mode " + std::to_string(mode) +
                     " limit " + std::to_string(limit));
        ExpectPrefix(policy, mode, limit, [&](const std::string& path) {
          test::Faults faults;
          faults.file_size_limit = static_cast<std::int64_t>(limit);
          faults.write_path = ".trc";
          test::FaultScope scope(faults);
          return SplitWith(policy, path, mode);
        });
      }
    }
  }
}

// The keeping policy counts the records whose bytes all reached an output
// that stopped growing: those that end within what the file holds. With
// the whole buffer budget (the output written out when the split ends) and
// with buffers so small that records go straight to the file, stopping
// part-way through them, and with none; the repaired record is taken back
// and given again, from the buffer, or from the file when it did not fit
// in the buffer (its head says 70 bytes).
TEST_F(FullDiskTest, TheKeepingPolicyCountsTheRecordsThatReachedTheFile) {
  const std::vector<std::string> sound = {
      test::Record("1", "S", std::string(600, 'a')),
      test::Record("1", "S", "b"),
      test::Record("1", "S", std::string(3000, 'c')),
      test::Record("1", "S", std::string(90, 'd'))};
  const std::string damaged_long =
      test::Head("1", "S", "70") + std::string(200, 'b') + "\n\n";
  const struct {
    const char* name;
    std::vector<std::string> records;
    bool repaired;  // the second record is given again, longer
  } recordings[] = {{"sound", sound, false},
                    {"repaired", {kFirst, kDamaged, kLast}, true},
                    {"repaired long", {kFirst, damaged_long, kLast}, true}};
  for (const auto& recording : recordings) {
    for (int mode : kModes) {
      // Where each record ends in the output with room to spare: the
      // output of the records before it and of it alone, the header once.
      const std::string full = OutputOf(recording.records, mode);
      const std::size_t header = OutputOf({kLast}, mode).size() -
                                 (OutputOf({kLast, kLast}, mode).size() -
                                  OutputOf({kLast}, mode).size());
      std::vector<std::size_t> ends;
      std::size_t at = header;
      for (const std::string& record : recording.records) {
        at += OutputOf({record}, mode).size() - header;
        ends.push_back(at);
      }
      // The repaired record is longer in the output than its head said.
      ends.back() = full.size();
      if (recording.repaired) {
        ends[1] = full.size() - (OutputOf({kLast}, mode).size() - header);
      }
      std::vector<std::size_t> limits = {header, header + 1};
      for (std::size_t end : ends) {
        for (std::size_t limit : {end - 1, end, end + 1, end - 40}) {
          if (limit > header && limit <= full.size()) limits.push_back(limit);
        }
      }
      for (std::size_t budget : {trlog::KeepingOutputFiles::kBufferBudget,
                                 std::size_t{4096}, std::size_t{32}}) {
        for (std::size_t limit : limits) {
          SCOPED_TRACE(std::string(recording.name) + " mode " +
                       std::to_string(mode) + " budget " +
                       std::to_string(budget) + " limit " +
                       std::to_string(limit));
          test::ScratchDirectory scratch;
          const std::string path = scratch / kRecordingName;
          test::WriteFile(path, Scrambled(recording.records));
          test::WritableText buffer(path);
          trlog::KeepingOutputFiles files(trlog::platform::Access::ReadWrite,
                                          0, budget);
          {
            test::Faults faults;
            faults.file_size_limit = static_cast<std::int64_t>(limit);
            faults.write_path = ".trc";
            test::FaultScope scope(faults);
            ASSERT_EQ(trlog::SplitFile(buffer.get(), mode, &files, nullptr),
                      1);
            files.CloseAll();
          }
          const Outputs outputs = OutputsIn(scratch.path());
          ASSERT_EQ(outputs.size(), 1u);
          const std::size_t size = outputs.begin()->second.size();
          std::int64_t whole = 0;
          for (std::size_t end : ends) whole += end <= size;
          ASSERT_EQ(files.Count(), 1);
          const auto count = static_cast<std::int64_t>(ends.size());
          EXPECT_EQ(files.RecordsOf(0), count);
          EXPECT_EQ(files.WrittenRecordsOf(0),
                    size == full.size() ? count : whole)
              << size << " of " << full.size();
        }
      }
    }
  }
}

#ifndef _WIN32
// Natively under a real file size limit, in a child process: a write that
// crosses it writes up to it, and every later one fails. The limit holds
// for the log as well, whose two entries stay below every limit tried.
TEST_F(FullDiskTest, OutputsUnderAFileSizeLimitStayPrefixes) {
  // The log's entries take less than this.
  const std::size_t log_size = 400;
  for (Policy policy : kPolicies) {
    for (int mode : kModes) {
      for (std::size_t limit : Limits(layouts_[mode], log_size)) {
        SCOPED_TRACE(std::string(test::PolicyName(policy)) + " mode " + std::to_string(mode) +
                     " limit " + std::to_string(limit));
        ExpectPrefix(policy, mode, limit, [&](const std::string& path) {
          std::fflush(nullptr);
          const pid_t pid = fork();
          if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit size_limit = {limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &size_limit) != 0) _exit(77);
            _exit(SplitWith(policy, path, mode));
          }
          int status = 0;
          if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
          return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        });
      }
    }
  }
}
#endif

}  // namespace
