// The calls the keeping policy makes on its outputs, counted through the
// platform's table: writes at the end it keeps (no seek, no identity asked
// of a file the split made), and outputs held open past the bound of open
// files when more are used in turn than it allows. Also the positional
// write itself.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/platform.h"
#include "split/output_files.h"
#include "split/split_entry.h"
#include "support/recording_fixtures.h"
#include "support/split_policies.h"
#include "support/test_support.h"

namespace {

namespace platform = trlog::platform;
const platform::Calls& kSystem = platform::kSystemCalls;

// What was asked of the outputs (files named GR000000_...), by name.
struct Counts {
  std::map<platform::FileHandle, std::string> outputs;  // open handles
  std::map<std::string, int> opens;
  int seeks = 0, identities = 0, plain_writes = 0, positional_writes = 0;
};
Counts* g_counts = nullptr;

bool IsOutput(platform::FileHandle file) {
  return g_counts->outputs.count(file) != 0;
}

platform::FileHandle CountedOpen(const char* path,
                                 const platform::OpenOptions& options,
                                 platform::OpenError* error, bool* created) {
  const platform::FileHandle file =
      kSystem.open_file(path, options, error, created);
  const std::string name(path);
  const std::size_t slash = name.find_last_of("/\\");
  const std::string base =
      slash == std::string::npos ? name : name.substr(slash + 1);
  // Windows paths come upper-cased, as the library folds them.
  if (file != platform::kNoFile && base.compare(0, 9, "GR000000_") == 0) {
    g_counts->outputs[file] = name;
    ++g_counts->opens[name];
  }
  return file;
}

void CountedClose(platform::FileHandle file) {
  g_counts->outputs.erase(file);
  kSystem.close_file(file);
}

bool CountedSeek(platform::FileHandle file, std::int64_t offset,
                 platform::SeekFrom from, std::int64_t* position) {
  g_counts->seeks += IsOutput(file);
  return kSystem.seek_file(file, offset, from, position);
}

bool CountedIdentity(platform::FileHandle file,
                     platform::FileIdentity* identity) {
  g_counts->identities += IsOutput(file);
  return kSystem.identify_file(file, identity);
}

bool CountedWrite(platform::FileHandle file, const void* bytes,
                  std::uint32_t count) {
  g_counts->plain_writes += IsOutput(file);
  return kSystem.write_file(file, bytes, count);
}

bool CountedWriteAt(platform::FileHandle file, std::int64_t offset,
                    const void* bytes, std::uint32_t count) {
  g_counts->positional_writes += IsOutput(file);
  return kSystem.write_file_at(file, offset, bytes, count);
}

platform::Calls CountingCalls() {
  platform::Calls calls = kSystem;
  calls.open_file = CountedOpen;
  calls.close_file = CountedClose;
  calls.seek_file = CountedSeek;
  calls.identify_file = CountedIdentity;
  calls.write_file = CountedWrite;
  calls.write_file_at = CountedWriteAt;
  return calls;
}
const platform::Calls kCountingCalls = CountingCalls();

// Tags 0 to tags - 1 in turn, rounds times, every record sound.
std::string SoundRecordsOfTags(int tags, int rounds) {
  std::string records = test::HeaderLine("0");
  for (int round = 0; round < rounds; ++round) {
    for (int t = 0; t < tags; ++t) {
      records += test::Record("T" + std::to_string(t), round % 2 ? "R" : "S",
                              "round " + std::to_string(round) + ".");
    }
  }
  return records;
}

// Splits recording through a keeping policy of open_limit files and budget
// bytes with the calls counted; the outputs it left beside those of the
// library's own split.
struct CountedSplit {
  Counts counts;
  std::map<std::string, std::string> kept, reopened;
};

CountedSplit SplitCounted(const std::string& recording, int mode,
                          std::size_t open_limit, std::size_t budget) {
  CountedSplit split;
  {
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, recording);
    EXPECT_EQ(test::SplitWith(test::Policy::kReopening, path, mode), 1);
    split.reopened = test::OutputsIn(scratch.path());
  }
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  g_counts = &split.counts;
  const platform::Calls* previous = platform::ReplaceCalls(&kCountingCalls);
  {
    test::WritableText buffer(path);
    trlog::KeepingOutputFiles files(platform::Access::ReadWrite, open_limit,
                                    budget);
    EXPECT_EQ(trlog::SplitFile(buffer.get(), mode, &files, nullptr), 1);
    EXPECT_LE(files.OpenCount(), open_limit);
  }
  platform::ReplaceCalls(previous);
  g_counts = nullptr;
  split.kept = test::OutputsIn(scratch.path());
  return split;
}

TEST(KeptOutputCalls, OutputsOpenedAgainAreWrittenWhereTheyEnd) {
  // 40 outputs, 6 open at most, buffers of about a hundred bytes: files are
  // closed and opened again many times, and never moved nor asked what they
  // are, as the split made them.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const CountedSplit split =
        SplitCounted(SoundRecordsOfTags(20, 12), mode, 6, 8192);
    EXPECT_EQ(split.kept, split.reopened);
    ASSERT_EQ(split.kept.size(), mode == 0 ? 20u : 40u);
    int reopened = 0;
    for (const auto& opens : split.counts.opens) reopened += opens.second - 1;
    EXPECT_GT(reopened, 40);
    EXPECT_EQ(split.counts.seeks, 0);
    EXPECT_EQ(split.counts.identities, 0);
    EXPECT_EQ(split.counts.plain_writes, 0);
    EXPECT_GT(split.counts.positional_writes, reopened);
  }
}

TEST(KeptOutputCalls, ExistingOutputsAreAppendedToAtTheirEnd) {
  // Outputs there before the split are asked what they are and moved to
  // their end once, then written where they end.
  const std::string recording = SoundRecordsOfTags(12, 8);
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  ASSERT_EQ(test::SplitWith(test::Policy::kReopening, path, 0), 1);
  ASSERT_EQ(test::SplitWith(test::Policy::kReopening, path, 0), 1);
  const auto twice = test::OutputsIn(scratch.path());
  test::RemoveTree(scratch / "GR000000");
  ASSERT_EQ(test::SplitWith(test::Policy::kReopening, path, 0), 1);
  Counts counts;
  g_counts = &counts;
  const platform::Calls* previous = platform::ReplaceCalls(&kCountingCalls);
  {
    test::WritableText buffer(path);
    trlog::KeepingOutputFiles files(platform::Access::ReadWrite, 4, 4096);
    EXPECT_EQ(trlog::SplitFile(buffer.get(), 0, &files, nullptr), 1);
  }
  platform::ReplaceCalls(previous);
  g_counts = nullptr;
  EXPECT_EQ(test::OutputsIn(scratch.path()), twice);
  ASSERT_EQ(counts.opens.size(), 12u);
  EXPECT_EQ(counts.seeks, 12);
  EXPECT_EQ(counts.identities, 12);
}

TEST(KeptOutputCalls, OutputsUsedInTurnBeyondTheBoundAreHeldOpen) {
  // 40 outputs used in turn, 8 open at most: six of them stay open from
  // the first time the bound is met, each opened once; the others share
  // the two left.
  const CountedSplit split =
      SplitCounted(SoundRecordsOfTags(40, 16), 0, 8, 8192);
  EXPECT_EQ(split.kept, split.reopened);
  int once = 0, total = 0;
  for (const auto& opens : split.counts.opens) {
    once += opens.second == 1;
    total += opens.second;
  }
  EXPECT_EQ(once, 6);
  EXPECT_GT(total, 40 * 3);
}

// ---- The positional write ----------------------------------------------------

TEST(PositionalWrite, PutsBytesAtTheOffsetWhereverTheHandleIs) {
  struct Case {
    const char* name;
    std::int64_t offset;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"within", 2, "xy", "abxyef"},
      {"over the end", 4, "XYZ", "abcdXYZ"},
      {"at the end", 6, "+", "abcdef+"},
      {"past the end", 8, "!", std::string("abcdef\0\0!", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "F.BIN";
    test::WriteFile(path, "abcdef");
    platform::OpenOptions options;
    options.disposition = platform::Disposition::OpenExisting;
    platform::File file(platform::OpenFile(path.c_str(), options));
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(platform::SeekFile(file.Handle(), 1, platform::SeekFrom::Begin));
    EXPECT_TRUE(platform::WriteFileAt(
        file.Handle(), c.offset, c.bytes.data(),
        static_cast<std::uint32_t>(c.bytes.size())));
    // What comes next goes where the handle was, on POSIX.
#ifndef _WIN32
    EXPECT_TRUE(platform::WriteFile(file.Handle(), "B", 1));
#endif
    file.Reset();
    std::string expected = c.expected;
#ifndef _WIN32
    expected[1] = 'B';
#endif
    EXPECT_EQ(test::ReadFile(path), expected);
  }
}

}  // namespace
