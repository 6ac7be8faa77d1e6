// What the library does to files reaches the system through the platform's
// table of calls: the append's lock and its cut-off of a short write, file
// identity, and the code page. A table that answers otherwise is seen in
// what the library writes, in both builds alike.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "faults/fault_fixtures.h"
#include "files/messages.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "trlog.h"

namespace {

namespace platform = trlog::platform;
namespace msg = trlog::messages;
using namespace faults;

const platform::Calls& kSystem = platform::kSystemCalls;

// Puts a table in place of the system's while it lives.
class TableScope {
 public:
  explicit TableScope(const platform::Calls& calls) : calls_(calls) {
    previous_ = platform::ReplaceCalls(&calls_);
  }
  ~TableScope() { platform::ReplaceCalls(previous_); }
  TableScope(const TableScope&) = delete;
  TableScope& operator=(const TableScope&) = delete;

 private:
  platform::Calls calls_;
  const platform::Calls* previous_;
};

// ---- The append ------------------------------------------------------------

int g_locks = 0;
int g_unlocks = 0;
bool g_lock_given = true;
int g_writes = 0;

bool CountedLock(platform::FileHandle file) {
  ++g_locks;
  return g_lock_given && kSystem.lock_file(file);
}

void CountedUnlock(platform::FileHandle file) {
  ++g_unlocks;
  kSystem.unlock_file(file);
}

// Puts down half of what it is given, then fails, as a full disk does.
bool HalfWrite(platform::FileHandle file, const void* buffer,
               std::uint32_t count) {
  ++g_writes;
  kSystem.write_file(file, buffer, count / 2);
  return false;
}

platform::Calls AppendCalls(bool half_writes) {
  platform::Calls calls = kSystem;
  calls.lock_file = CountedLock;
  calls.unlock_file = CountedUnlock;
  if (half_writes) calls.write_file = HalfWrite;
  g_locks = g_unlocks = g_writes = 0;
  return calls;
}

platform::FileHandle OpenExisting(const std::string& path) {
  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.disposition = platform::Disposition::OpenExisting;
  return platform::OpenFile(path.c_str(), options);
}

// An append takes the table's lock for its write and lets go of it; where
// no lock can be had, the bytes are still written.
TEST(CallsTableTest, AnAppendTakesTheTablesLock) {
  for (bool given : {true, false}) {
    SCOPED_TRACE(given ? "lock given" : "no lock");
    test::ScratchDirectory scratch;
    const std::string path = scratch / "log.txt";
    test::WriteFile(path, "before|");
    g_lock_given = given;
    {
      TableScope table(AppendCalls(false));
      platform::File file(OpenExisting(path));
      ASSERT_TRUE(file.IsOpen());
      EXPECT_TRUE(platform::AppendFile(file.Handle(), "entry", 5));
      EXPECT_EQ(g_locks, 1);
      EXPECT_EQ(g_unlocks, given ? 1 : 0);
    }
    g_lock_given = true;
    EXPECT_EQ(test::ReadFile(path), "before|entry");
  }
}

// A write of the table's that stops part-way inside an append is cut off
// again: the file keeps what it held, and the lock is let go.
TEST(CallsTableTest, AnAppendCutsOffWhatTheTablesShortWriteLeft) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "log.txt";
  test::WriteFile(path, "before|");
  {
    TableScope table(AppendCalls(true));
    platform::File file(OpenExisting(path));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_FALSE(platform::AppendFile(file.Handle(), "a longer entry", 14));
    EXPECT_EQ(g_writes, 1);
    EXPECT_EQ(g_locks, 1);
    EXPECT_EQ(g_unlocks, 1);
  }
  EXPECT_EQ(test::ReadFile(path), "before|");
}

// The error log's entries go through that append: a split whose log writes
// all stop part-way leaves the log as it was, however many entries fail.
TEST(CallsTableTest, LogEntriesWhoseWritesStopPartWayLeaveTheLogAsItWas) {
  test::ScratchDirectory scratch;
  const std::string log = scratch / kLogName;
  const std::string kept = "1/01 00:00:00\tearlier\r\n\r\n";
  test::WriteFile(log, kept);
  test::WritableText missing(scratch / kRecordingName);
  {
    TableScope table(AppendCalls(true));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TrSplitFile(missing.get(), 0), 0);
    EXPECT_EQ(g_writes, 3);
  }
  EXPECT_EQ(test::ReadFile(log), kept);
  // Without the table the same split logs its entry.
  EXPECT_EQ(TrSplitFile(missing.get(), 0), 0);
  EXPECT_EQ(LogIn(scratch.path()),
            (Log{"earlier", msg::kSourceMissing}));
}

// ---- File identity -------------------------------------------------------

// Every file the same one, as a file system that gives one identity to all.
bool OneIdentityForAll(platform::FileIdentity* identity) {
  identity->volume = 1;
  identity->index = 1;
  return true;
}
bool IdentifyAnyFile(platform::FileHandle, platform::FileIdentity* identity) {
  return OneIdentityForAll(identity);
}
bool IdentifyAnyPath(const char*, platform::FileIdentity* identity) {
  return OneIdentityForAll(identity);
}

// Where the table says every file is the recording, a split appends to no
// output it finds and leaves the log alone: both stay as the split before
// left them.
TEST(CallsTableTest, TheSplitKnowsItsSourceByTheTablesIdentity) {
  for (int mode : kModes) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    test::ScratchDirectory scratch;
    TrEndMonitor(0);
    ASSERT_EQ(TrSetMonitor(scratch.path().c_str(), 0, "table", 1), 0);
    for (const Chunk& chunk : kChunks) {
      TrRecordData(chunk.tag, chunk.direction, chunk.data.data(),
                   static_cast<int>(chunk.data.size()));
    }
    TrEndMonitor(0);
    const std::string path = scratch / kRecordingName;
    const std::string recording = test::ReadFile(path);
    test::WritableText source(path);
    EXPECT_EQ(TrSplitFile(source.get(), mode), 1);
    const Files outputs =
        test::ReadDirectoryFiles(test::Join(scratch.path(), kBase));
    ASSERT_FALSE(outputs.empty());
    const std::string log = test::ReadFile(scratch / kLogName);
    ASSERT_NE(log, "");

    platform::Calls calls = kSystem;
    calls.identify_file = IdentifyAnyFile;
    calls.identify_path = IdentifyAnyPath;
    {
      TableScope table(calls);
      test::WritableText again(path);
      EXPECT_EQ(TrSplitFile(again.get(), mode), 1);
    }
    EXPECT_EQ(test::ReadFile(path), recording);
    EXPECT_EQ(test::ReadDirectoryFiles(test::Join(scratch.path(), kBase)),
              outputs);
    EXPECT_EQ(test::ReadFile(scratch / kLogName), log);
  }
}

// ---- The code page ----------------------------------------------------------

// A double-byte code page: 0x81 to 0xFE open a character of two bytes.
bool DoubleByteLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
std::size_t DoubleByteLength(const char* text) {
  return DoubleByteLead(static_cast<unsigned char>(text[0])) && text[1] != '\0'
             ? 2
             : 1;
}

platform::Calls DoubleByteCalls() {
  platform::Calls calls = kSystem;
  calls.character_length = DoubleByteLength;
  calls.is_lead_byte = DoubleByteLead;
  return calls;
}

// The header line is cut after the last whole character of the table's
// code page, and a tag that is a lone lead byte becomes '_' in the output's
// name, as the code page says.
TEST(CallsTableTest, TheCodePageIsTheTables) {
  test::ScratchDirectory scratch;
  // With a four-digit year and a one-digit flag, 53 bytes of version text
  // fit: the character that would take the 53rd and 54th is left out.
  const std::string fits(52, 'v');
  const std::string version = fits + "\x81\x40" + "tail";
  {
    TableScope table(DoubleByteCalls());
    TrEndMonitor(0);
    ASSERT_EQ(TrSetMonitor(scratch.path().c_str(), 0, version.c_str(), 0), 0);
    TrRecordData("\x81", "S", "ab", 2);
    TrEndMonitor(0);
  }
  const std::string path = scratch / kRecordingName;
  const std::string header = test::ReadFile(path);
  EXPECT_NE(header.find("|TRVERSION=" + fits + "|ENCRYPT=0\n\n"),
            std::string::npos)
      << header;
  {
    TableScope table(DoubleByteCalls());
    test::WritableText source(path);
    EXPECT_EQ(TrSplitFile(source.get(), 0), 1);
  }
  const Files outputs =
      test::ReadDirectoryFiles(test::Join(scratch.path(), kBase));
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs.begin()->first, kBase + "__.trc");
}

// Folds the file name's letters to lower case, as no system does: the
// split then names its outputs after the path as this table folded it.
void LowerCaseFileName(char* path) {
  char* name = path;
  for (char* p = path; *p != '\0'; ++p) {
    if (*p == platform::PathSeparator()) name = p + 1;
  }
  for (char* p = name; *p != '\0'; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  }
}

TEST(CallsTableTest, TheSplitFoldsThePathAsTheTableSays) {
  test::ScratchDirectory scratch;
  TrEndMonitor(0);
  ASSERT_EQ(TrSetMonitor(scratch.path().c_str(), 0, "table", 0), 0);
  TrRecordData("1", "S", "ab", 2);
  TrEndMonitor(0);
  const std::string recording = test::ReadFile(scratch / kRecordingName);
  const std::string folded = scratch / "gr000000.trc";
  // Natively the folded name is another file: the same recording.
  if (!test::Exists(folded)) test::WriteFile(folded, recording);
  platform::Calls calls = kSystem;
  calls.upper_case_path = LowerCaseFileName;
  test::WritableText source(scratch / kRecordingName);
  {
    TableScope table(calls);
    EXPECT_EQ(TrSplitFile(source.get(), 0), 1);
  }
  EXPECT_EQ(std::string(source.get()), folded);
  // What a split of the recording under the folded name gives.
  test::ScratchDirectory reference;
  test::WriteFile(reference / "gr000000.trc", recording);
  test::WritableText plain(reference / "gr000000.trc");
  EXPECT_EQ(TrSplitFile(plain.get(), 0), 1);
  const std::string output = test::Join("gr000000", "gr000000_1.trc");
  ASSERT_TRUE(test::Exists(reference / output));
  EXPECT_EQ(test::ReadFile(scratch / output),
            test::ReadFile(reference / output));
}

}  // namespace
