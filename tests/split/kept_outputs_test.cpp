// The keeping policy at any number of outputs: more outputs than it may
// hold open (the least recently used closed one at a time, never the whole
// set), buffers from one small budget, a thousand tags, a descriptor limit
// below the number of tags, and tags whose names meet in one file. Every
// split must leave the bytes the library's own split leaves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "format/record_format.h"
#include "split/output_files.h"
#include "split/split_entry.h"
#include "support/recording_fixtures.h"
#include "support/split_policies.h"
#include "support/test_support.h"

namespace {

using test::HeaderLine;
using test::Record;
using Outputs = std::map<std::string, std::string>;

// A tag of up to three bytes for number n, never holding S or R.
std::string TagOf(int n) {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQTUVWXYZ";
  const int base = sizeof kAlphabet - 1;
  std::string tag;
  do {
    tag.insert(tag.begin(), kAlphabet[n % base]);
    n /= base;
  } while (n > 0);
  return tag;
}

// Tags 0 to tags - 1 in turn, rounds times, both directions, every 7th
// record with a length text one byte short (repaired by the split).
std::string RecordsOfTags(int tags, int rounds) {
  std::string records;
  int i = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int t = 0; t < tags; ++t, ++i) {
      const std::string tag = TagOf(t);
      const std::string direction = round % 2 == 0 ? "S" : "R";
      const std::string data = tag + "/" + std::to_string(round) + ";";
      if (i % 7 == 3) {
        records += test::Head(tag, direction,
                              std::to_string(data.size() - 1)) +
                   data + "\n\n";
      } else {
        records += Record(tag, direction, data);
      }
    }
  }
  return records;
}

// Splits recording in mode with the library's policy and returns what it
// left: the outputs, and the messages of its log.
std::pair<Outputs, std::vector<std::string>> SplitReopening(
    const std::string& recording, int mode) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  EXPECT_EQ(test::SplitWith(test::Policy::kReopening, path, mode), 1);
  return {test::OutputsIn(scratch.path()),
          test::LogMessages(test::ReadFile(scratch / "LogonError.txt"))};
}

// The same through a keeping policy of open_limit files and budget bytes;
// *open_after tells how many files it held open when the split ended.
std::pair<Outputs, std::vector<std::string>> SplitKeeping(
    const std::string& recording, int mode, std::size_t open_limit,
    std::size_t budget, std::size_t* open_after = nullptr) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  {
    test::WritableText buffer(path);
    trlog::KeepingOutputFiles files(trlog::platform::Access::ReadWrite,
                                    open_limit, budget);
    EXPECT_EQ(trlog::SplitFile(buffer.get(), mode, &files, nullptr), 1);
    if (open_after != nullptr) *open_after = files.OpenCount();
    EXPECT_LE(files.BufferPeak(), budget);
  }
  return {test::OutputsIn(scratch.path()),
          test::LogMessages(test::ReadFile(scratch / "LogonError.txt"))};
}

std::string RecordingOf(const std::string& records, bool scrambled) {
  return HeaderLine(scrambled ? "1" : "0") +
         (scrambled ? test::Xor(records, trlog::kKeyByte) : records);
}

TEST(KeptOutputs, MoreOutputsThanMayBeOpenAreClosedOneAtATime) {
  // 40 outputs, 6 open at most, buffers of a few hundred bytes: outputs are
  // closed and opened again, buffers written out and taken back, and
  // repairs cut records off outputs closed meanwhile.
  const std::string recording = RecordingOf(RecordsOfTags(20, 9), true);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    std::size_t open_after = 0;
    const auto kept = SplitKeeping(recording, mode, 6, 8192, &open_after);
    EXPECT_EQ(kept, SplitReopening(recording, mode));
    // The set stays full: one is closed for each that opens.
    EXPECT_EQ(open_after, mode == 2 ? 1u : 6u);
  }
}

TEST(KeptOutputs, ABudgetSmallerThanARecordWritesItStraightThrough) {
  const std::string records =
      Record("1", "S", std::string(3000, 'a')) + Record("2", "S", "b") +
      test::Head("1", "S", "5000") + std::string(4000, 'c') + "\n\n" +
      Record("2", "R", std::string(70000, 'd')) + Record("1", "S", "e");
  const std::string recording = RecordingOf(records, false);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(SplitKeeping(recording, mode, 2, 1024),
              SplitReopening(recording, mode));
  }
}

TEST(KeptOutputs, AThousandTagsGetTheirOwnRecords) {
  const std::string recording = RecordingOf(RecordsOfTags(1000, 3), false);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const auto kept = SplitKeeping(recording, mode, 0,
                                   trlog::KeepingOutputFiles::kBufferBudget);
    EXPECT_EQ(kept.first.size(), mode == 0 ? 1000u : 2000u);
    EXPECT_EQ(kept, SplitReopening(recording, mode));
  }
}

TEST(KeptOutputs, TagsWhoseNamesMeetShareOneOutput) {
  // "a:b" and "a/b" both name GR000000_a_b.trc; tags 1 to 16 once shared
  // slots of a table without probing.
  std::string records;
  for (int round = 0; round < 4; ++round) {
    records += Record("a:b", "S", "colon" + std::to_string(round));
    for (int t = 1; t <= 16; ++t) {
      records += Record(std::to_string(t), "S", std::to_string(round));
    }
    records += test::Head("a/b", "S", "9") + "slash" + std::to_string(round) +
               "\n\n";
  }
  const std::string recording = RecordingOf(records, false);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const auto reopened = SplitReopening(recording, mode);
    EXPECT_EQ(reopened.first.size(), 17u);
    EXPECT_EQ(SplitKeeping(recording, mode, 0,
                           trlog::KeepingOutputFiles::kBufferBudget),
              reopened);
    EXPECT_EQ(SplitKeeping(recording, mode, 3, 600), reopened);
  }
}

// The table of outputs keeps their names (each with its zero, without the
// directory they share) in blocks of 64 KiB. Long names of two and three
// tag bytes make the names fill a block exactly, and by one byte more, so that the name that comes then starts a new block; every output
// keeps its own name and record.
TEST(KeptOutputs, NamesThatFillABlockExactlyAndByOneByteMore) {
  constexpr std::size_t kNameBlock = 1u << 16;
  for (std::size_t filled : {kNameBlock, kNameBlock + 1}) {
    for (test::Policy policy : test::kPolicies) {
      SCOPED_TRACE(std::to_string(filled) + " bytes of names, " +
                   test::PolicyName(policy));
      test::ScratchDirectory scratch;
      // <directory>/<base>/<base>_<tag>.trc within a path buffer.
      const std::size_t room = trlog::kPathBufferSize - 1 -
                               scratch.path().size() - 1 - 1 - 1 - 3 - 4;
      ASSERT_GT(room, 40u) << scratch.path();
      const std::string base(room / 2, 'B');
      // A name kept: the base, '_', the tag, ".trc" and a zero.
      const std::size_t longest = base.size() + 3 + 6;
      const std::size_t names = (filled + longest - 1) / longest;
      const std::size_t shorter = names * longest - filled;
      ASSERT_LE(shorter, names);
      std::vector<std::string> tags;
      for (std::size_t i = 0; i < names; ++i) {
        // Tags 34 to 1155 have two bytes, those from 1156 on three.
        tags.push_back(TagOf(static_cast<int>(i < shorter ? 34 + i : 1156 + i)));
      }
      tags.push_back(TagOf(1156 + static_cast<int>(names)));  // after them
      std::string records;
      for (const std::string& tag : tags) records += Record(tag, "S", tag);
      const std::string path = scratch / (base + ".trc");
      test::WriteFile(path, HeaderLine("0") + records);
      ASSERT_EQ(test::SplitWith(policy, path, 0), 1);

      Outputs expected;
      for (const std::string& tag : tags) {
        expected[base + "_" + tag + ".trc"] =
            HeaderLine("0") + test::TagLine("S", tag);
      }
      Outputs outputs;
      const std::string directory = scratch / base;
      for (const std::string& name : test::ListDirectory(directory)) {
        outputs[name] = test::ReadFile(test::Join(directory, name));
      }
      EXPECT_EQ(outputs, expected);
    }
  }
}

#ifndef _WIN32
TEST(KeptOutputs, MoreTagsThanTheDescriptorLimitAllows) {
  // A child limited to 64 descriptors splits 300 tags with the default
  // limit of open files, which it learns from the system.
  const std::string recording = RecordingOf(RecordsOfTags(300, 4), false);
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the soft limit is lowered: valgrind, which keeps descriptors of
    // its own above it, refuses a change of the hard one.
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    limit.rlim_cur = 64;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    int result = 0;
    {
      trlog::KeepingOutputFiles files;
      result = trlog::SplitFile(buffer.data(), 1, &files, nullptr);
      if (files.OpenCount() > 64) _exit(4);
    }
    _exit(result == 1 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto reopened = SplitReopening(recording, 1);
  EXPECT_EQ(reopened.first.size(), 600u);
  EXPECT_EQ(test::OutputsIn(scratch.path()), reopened.first);
  EXPECT_EQ(test::LogMessages(test::ReadFile(scratch / "LogonError.txt")),
            reopened.second);
}
#endif

}  // namespace
