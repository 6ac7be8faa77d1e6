// Single faults of the split that the other tests let pass: a failed write
// over the bytes a cut left, a six-digit length text taken by the fast
// path, a plain copy's head that keeps a length text's leading zero. Each
// goes through a whole split, with either output policy.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "files/messages.h"
#include "format/record_format.h"
#include "support/fault_calls.h"
#include "support/recording_fixtures.h"
#include "support/split_policies.h"
#include "support/test_support.h"

namespace {

using test::Head;
using test::HeaderLine;
using test::Policy;
using test::Record;
using Outputs = std::map<std::string, std::string>;

constexpr int kModes[] = {0, 1, 2};

std::string ModeName(int mode) { return "mode " + std::to_string(mode); }

// A recording of these records, scrambled for split mode 2, which copies
// only scrambled recordings.
std::string RecordingFor(int mode, const std::string& records) {
  return mode == 2 ? HeaderLine("1") + test::Xor(records, trlog::kKeyByte)
                   : HeaderLine("0") + records;
}

// Splits the recording in a fresh directory and returns its outputs and
// its log's messages.
struct Split {
  Outputs outputs;
  std::vector<std::string> log;
};

Split SplitOf(const std::string& recording, Policy policy, int mode,
              const test::Faults* faults = nullptr, int* writes = nullptr) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  if (faults != nullptr) {
    test::FaultScope scope(*faults);
    EXPECT_EQ(test::SplitWith(policy, path, mode), 1);
    if (writes != nullptr) *writes = scope.writes();
  } else {
    EXPECT_EQ(test::SplitWith(policy, path, mode), 1);
  }
  return Split{test::OutputsIn(scratch.path()),
               test::LogMessages(test::ReadFile(scratch / test::kLogName))};
}

// A record whose length text is 3 bytes short: the recovery cuts it off
// its output again and writes it anew with its real length, over the
// bytes the cut left (the same length or longer) where the policy keeps
// the file open.
const std::string kRepairedRecords =
    Record("1", "R", "first record") + Head("1", "R", "9") +
    "twelve bytes\n\n" + Record("1", "R", "after it") +
    Record("2", "S", "other tag");

// Every write to an output that fails, with the later ones failing too (a
// full disk) or, where the policy stops an output at its first failure,
// alone: what stays of each output is the start of the sound output,
// never bytes the cut left.
TEST(SplitRegressions, AFailedWriteOverWhatACutLeftKeepsNoneOfIt) {
  for (Policy policy : test::kPolicies) {
    for (int mode : kModes) {
      const std::string recording = RecordingFor(mode, kRepairedRecords);
      const Split sound = SplitOf(recording, policy, mode);
      for (bool later_fail : {true, false}) {
        if (!later_fail && policy == Policy::kReopening) continue;
        for (std::uint32_t before : {0u, 4u}) {
          for (int failing = 1;; ++failing) {
            SCOPED_TRACE(std::string(test::PolicyName(policy)) + ", " +
                         ModeName(mode) + ", write " +
                         std::to_string(failing) + " fails after " +
                         std::to_string(before) + " bytes" +
                         (later_fail ? ", and every later one" : ""));
            test::Faults faults;
            faults.write_path = ".trc";
            faults.failing_write = failing;
            faults.bytes_before_failing = before;
            faults.later_writes_fail = later_fail;
            int writes = 0;
            const Split cut =
                SplitOf(recording, policy, mode, &faults, &writes);
            for (const auto& output : cut.outputs) {
              const auto found = sound.outputs.find(output.first);
              ASSERT_NE(found, sound.outputs.end()) << output.first;
              EXPECT_EQ(found->second.compare(0, output.second.size(),
                                              output.second),
                        0)
                  << output.first << " holds:\n"
                  << output.second << "\nwhere the sound split has:\n"
                  << found->second;
            }
            if (writes < failing) break;  // no write failed: all are done
          }
        }
      }
    }
  }
}

// A length text of six digits is an unreadable head, however whole the
// record around it: the split stops there, on the fast path as on the
// byte-wise one.
TEST(SplitRegressions, ASixDigitLengthTextIsAnUnreadableHead) {
  const std::string before = Record("1", "R", "one");
  const std::string records = before + Head("1", "R", "000004") +
                              "four\n\n" + Record("1", "R", "two") +
                              Record("1", "R", "three") +
                              Record("1", "R", "and the fourth record");
  for (Policy policy : test::kPolicies) {
    for (int mode : kModes) {
      SCOPED_TRACE(std::string(test::PolicyName(policy)) + ", " +
                   ModeName(mode));
      const Split split = SplitOf(RecordingFor(mode, records), policy, mode);
      EXPECT_EQ(split.outputs,
                SplitOf(RecordingFor(mode, before), policy, mode).outputs);
      EXPECT_EQ(split.log,
                std::vector<std::string>{test::Numbered(
                    trlog::messages::kHeadUnrepairable, 2)});
    }
  }
}

// A length text with leading zeros: the tag file keeps it as it stands,
// the plain copy writes its value, whether or not the record is the first
// of its output. The copy's header line says ENCRYPT=0.
TEST(SplitRegressions, APlainCopyWritesTheValueOfALengthText) {
  const std::string zeros = Head("1", "R", "007") + "seven!!\n\n";
  const std::string later = Record("1", "R", "after");
  struct Case {
    const char* name;
    std::string records;
    int mode;
    std::string output;  // after the output's header line
    const char* output_name;
  };
  const Case cases[] = {
      {"first, copy", zeros + later, 2,
       Head("1", "R", "7") + "seven!!\n\n" + later, "GR000000.trc"},
      {"not first, copy", Record("1", "R", "one") + zeros + later, 2,
       Record("1", "R", "one") + Head("1", "R", "7") + "seven!!\n\n" + later,
       "GR000000.trc"},
      {"not first, other tag before, copy",
       Record("2", "S", "one") + zeros + later, 2,
       Record("2", "S", "one") + Head("1", "R", "7") + "seven!!\n\n" + later,
       "GR000000.trc"},
      {"not first, tag file", Record("1", "R", "one") + zeros + later, 0,
       test::TagLine("R", "one") + test::TagLine("R", "007", "seven!!") +
           test::TagLine("R", "after"),
       "GR000000_1.trc"},
  };
  for (Policy policy : test::kPolicies) {
    for (const Case& row : cases) {
      SCOPED_TRACE(std::string(test::PolicyName(policy)) + ", " + row.name);
      const Split split =
          SplitOf(RecordingFor(row.mode, row.records), policy, row.mode);
      EXPECT_EQ(split.outputs.at(row.output_name), HeaderLine("0") + row.output);
    }
  }
}

// A record head that is not laid out as heads are formed: the fast path
// must leave it to the byte-wise reading, which forms the output's head
// from the fields (a line feed after the time, a ':' between minute and
// second, the tag up to its first zero byte) or finds the head unreadable.
// The record comes after one of its output, so that the output takes it
// straight away, and another follows it.
TEST(SplitRegressions, AHeadNotLaidOutAsFormedTakesTheGeneralRoute) {
  struct Case {
    const char* name;
    std::string tag;        // as the outputs' names hold it
    std::string head;       // after the marker, up to the data
    std::string tag_line;   // the record in the tag file; empty: unreadable
    std::string copy_head;  // its head in the plain copy
  };
  const std::string zero(1, '\0');
  std::vector<Case> cases = {
      {"no line feed after the time", "1", "1R-3-05:07x",
       test::TagLine("R", "abc"), Head("1", "R", "3")},
      {"no colon in the time", "1", "1R-3-05x07\n", test::TagLine("R", "abc"),
       Head("1", "R", "3")},
      {"a second cut by a zero byte", "1", "1R-3-05:" + zero + "7\n",
       test::TagLine("R", "3", "abc", "05", ""), Head("1", "R", "3", "05", "00")},
      {"a tag cut by a zero byte", "", zero + "AR-3-05:07\n",
       test::TagLine("R", "abc"), Head("", "R", "3")},
      {"four tag bytes before a '-'", "1", "1234-3-05:07\n", "", ""},
      {"a direction byte followed by no '-'", "1", "1Rx3-05:07\n", "", ""},
  };
  // A byte that is no digit at each digit's place of "05:07": the tag file
  // copies the texts, the copy prints their values (0 without a digit first).
  for (std::size_t place : {0, 1, 3, 4}) {
    std::string time = "05:07";
    time[place] = 'x';
    cases.push_back({"no digit in the time", "1", "1R-3-" + time + "\n",
                     test::TagLine("R", "3", "abc", time.substr(0, 2),
                                   time.substr(3)),
                     Head("1", "R", "3", place < 2 ? "00" : "05",
                          place > 2 ? "00" : "07")});
  }
  for (const Case& row : cases) {
    const std::string one = Record(row.tag, "R", "one");
    const std::string after = Record(row.tag, "R", "after");
    const std::string damaged = "\xFE\xFF" + row.head + "abc\n\n";
    const std::string header = HeaderLine("0");
    for (Policy policy : test::kPolicies) {
      for (int mode : kModes) {
        SCOPED_TRACE(std::string(test::PolicyName(policy)) + ", " +
                     ModeName(mode) + ", " + row.name);
        const Split split =
            SplitOf(RecordingFor(mode, one + damaged + after), policy, mode);
        if (row.tag_line.empty()) {
          EXPECT_EQ(split.outputs,
                    SplitOf(RecordingFor(mode, one), policy, mode).outputs);
          EXPECT_EQ(split.log,
                    std::vector<std::string>{test::Numbered(
                        trlog::messages::kHeadUnrepairable, 2)});
          continue;
        }
        Outputs expected;
        if (mode == 0) {
          expected["GR000000_" + row.tag + ".trc"] =
              header + test::TagLine("R", "one") + row.tag_line +
              test::TagLine("R", "after");
        } else if (mode == 1) {
          expected["GR000000_" + row.tag + "_R.trc"] =
              header + "one" + "abc" + "after";
        } else {
          expected["GR000000.trc"] =
              header + one + row.copy_head + "abc\n\n" + after;
        }
        EXPECT_EQ(split.outputs, expected);
        EXPECT_EQ(split.log, std::vector<std::string>{
                                 trlog::messages::kEndOfFileReached});
      }
    }
  }
}

}  // namespace
