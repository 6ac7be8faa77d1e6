// Natively, where files have no sharing modes: a part that another process
// holds open as its recording is never deleted by this process's ring, and
// a default directory too long for the path buffer records nowhere. Through
// the built library as the host loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/library_loader.h"
#include "support/test_support.h"

namespace {

using Names = std::vector<std::string>;

constexpr int kRecords = 100;
const std::string kData = "live record\n";

// The other process: records into part 001 of the ring it inherited, and
// keeps the file open until the directory holds a file named "done".
int RecordUntilDone(const std::string& directory) {
  const test::LoadedLibrary& lib = test::Library();
  if (lib.SetMonitor(directory.c_str(), 0, "other", 0) != 0) return 2;
  for (int i = 0; i < kRecords; ++i) {
    lib.RecordData("1", "R", kData.data(), static_cast<int>(kData.size()));
  }
  test::WriteFile(test::Join(directory, "recorded"), "");
  for (int i = 0; i < 120000; ++i) {
    if (test::Exists(test::Join(directory, "done"))) break;
    test::Pause();
  }
  lib.EndMonitor(0);
  return 0;
}

class HeldPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << "cannot load " << TRLOG_LIBRARY_PATH;
    lib.EndMonitor(0);
  }
  void TearDown() override { lib.EndMonitor(0); }

  const test::LoadedLibrary& lib = test::Library();
  test::ScratchDirectory dir;
};

// Both processes record in ring 0. The other one records into part 001;
// part 000 is gone, so this one opens part 000 and would delete part 001.
TEST_F(HeldPartTest, APartRecordedByAnotherProcessIsNeverDeleted) {
  const std::string part0 = dir / "GR000000.trc";
  const std::string part1 = dir / "GR000001.trc";
  ASSERT_EQ(lib.SetMonitor(dir.path().c_str(), 0, "this", 0), 0);
  lib.InitMonitor(0);  // ring 0 stays chosen, in the other process too
  std::string recorded;
  {
    test::ChildProcess other("", dir.path(), RecordUntilDone);
    ASSERT_TRUE(other.Started());
    for (int i = 0; i < 120000 && !test::Exists(dir / "recorded"); ++i) {
      if (!other.Running()) break;
      test::Pause();
    }
    ASSERT_TRUE(test::Exists(dir / "recorded"));
    recorded = test::ReadFile(part1);
    test::RemoveTree(part0);
    EXPECT_EQ(lib.SetMonitor(dir.path().c_str(), 0, "this", 0), 0);
    EXPECT_TRUE(test::Exists(part1));
    lib.RecordData("1", "S", "mine", 4);
    lib.InitMonitor(0);
    test::WriteFile(dir / "done", "");
    EXPECT_EQ(other.Wait(), 0);
  }
  const std::string bytes = test::ReadFile(part1);
  EXPECT_EQ(bytes, recorded);
  EXPECT_EQ(bytes.size(),
            bytes.find("\n\n") + 2 + kRecords * (14 + kData.size() + 2));
  // Once closed, the part is an ordinary part again: the ring deletes it.
  test::RemoveTree(part0);
  ASSERT_EQ(lib.SetMonitor(dir.path().c_str(), 0, "this", 0), 0);
  lib.EndMonitor(0);
  EXPECT_FALSE(test::Exists(part1));
}

// HOME too long for the default directory, or for its file names: result
// 1, and nothing is written anywhere, not even in "/".
TEST_F(HeldPartTest, ADefaultDirectoryThatDoesNotFitRecordsNowhere) {
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home != nullptr ? old_home : "";
  const Names root_before = test::ListDirectory("/");
  const std::string base = dir.path() + "/";
  ASSERT_LT(base.size(), 200u);
  // $HOME/TRLogPC of 247 bytes leaves no room for a file name; of 260 bytes
  // and more it does not fit the path buffer; HOME itself of 260 bytes and
  // more does not fit either.
  for (std::size_t home_length : {239u, 252u, 259u, 300u, 1000u}) {
    SCOPED_TRACE(home_length);
    const std::string home = base + std::string(home_length - base.size(), 'h');
    setenv("HOME", home.c_str(), 1);
    lib.EndMonitor(0);
    EXPECT_EQ(lib.SetMonitor(nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(lib.RecordData("1", "S", "abc", 3), 18);
    lib.EndMonitor(0);
    EXPECT_EQ(test::ListDirectory(dir.path()), Names{});
  }
  if (old_home != nullptr) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  // Recordings that went astray into "/" are removed again.
  const Names root_after = test::ListDirectory("/");
  for (const std::string& name : root_after) {
    if (name.rfind("GR", 0) == 0 &&
        std::find(root_before.begin(), root_before.end(), name) ==
            root_before.end()) {
      test::RemoveTree("/" + name);
    }
  }
  EXPECT_EQ(root_after, root_before);
}

}  // namespace
