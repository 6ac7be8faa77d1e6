// TrSetMonitor, TrInitMonitor and TrEndMonitor through the built library, as
// the host calls them: the choice of recording and part numbers, the ring of
// four parts, the header line, the recording directory and its default.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/library_loader.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Names = std::vector<std::string>;

std::string PartName(int number, int part) {
  char name[32];
  std::snprintf(name, sizeof name, "GR%03d%03d.trc", number, part);
  return name;
}

// Days since 1970-01-01 of a Gregorian date, and back.
long long DaysFromCivil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string StampOf(long long seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const long long y = yoe + era * 400 + (m <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%lld-%02d-%02d %02d:%02d:%02d", y, m, d,
                static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

long long SecondsOf(const test::UtcTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

// Every UTC+8 timestamp the header line may carry for a file opened between
// the two readings of the UTC clock.
std::set<std::string> Utc8StampsBetween(const test::UtcTime& before,
                                        const test::UtcTime& after) {
  std::set<std::string> stamps;
  for (long long s = SecondsOf(before); s <= SecondsOf(after); ++s) {
    stamps.insert(StampOf(s + 8 * 3600));
  }
  return stamps;
}

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << "cannot load " << TRLOG_LIBRARY_PATH;
    lib.EndMonitor(0);
  }
  // The state is process-wide: no recording number leaks into the next test.
  void TearDown() override { lib.EndMonitor(0); }

  int Set(const std::string& directory, const char* version = "v",
          int flag = 0) {
    return lib.SetMonitor(directory.c_str(), 0, version, flag);
  }
  std::string In(const std::string& name) const { return dir / name; }
  void Place(const std::string& name, const std::string& bytes = "other") {
    test::WriteFile(In(name), bytes);
  }
  Names Listing() const { return test::ListDirectory(dir.path()); }

  // Checks that path holds exactly one header line with this version text
  // and flag, stamped within the UTC+8 clock between before and after.
  void ExpectHeaderOnly(const std::string& path, const std::string& version,
                        const std::string& flag, const test::UtcTime& before,
                        const test::UtcTime& after) {
    const std::string bytes = test::ReadFile(path);
    ASSERT_GE(bytes.size(), 24u) << path;
    EXPECT_EQ(bytes.substr(0, 5), "TIME=");
    const std::string stamp = bytes.substr(5, 19);
    std::set<std::string> stamps = Utc8StampsBetween(before, after);
    EXPECT_EQ(stamps.count(stamp), 1u)
        << "stamp " << stamp << ", expected from " << *stamps.begin();
    EXPECT_EQ(bytes.substr(24),
              "|TRVERSION=" + version + "|ENCRYPT=" + flag + "\n\n");
  }

  const test::LoadedLibrary& lib = test::Library();
  test::ScratchDirectory dir;
};

// ---- The ring of four parts ------------------------------------------------

TEST_F(MonitorTest, InitMonitorBetweenCallsWalksTheRing) {
  struct Row {
    int opened;
    Names present;
  };
  const Row rows[] = {
      {0, {"GR000000.trc"}},
      {1, {"GR000000.trc", "GR000001.trc"}},
      {2, {"GR000000.trc", "GR000001.trc", "GR000002.trc"}},
      {3, {"GR000001.trc", "GR000002.trc", "GR000003.trc"}},
      {0, {"GR000000.trc", "GR000002.trc", "GR000003.trc"}},
      {1, {"GR000000.trc", "GR000001.trc", "GR000003.trc"}},
      {2, {"GR000000.trc", "GR000001.trc", "GR000002.trc"}},
  };
  int call = 0;
  for (const Row& row : rows) {
    ++call;
    const std::string version = "call" + std::to_string(call);
    ASSERT_EQ(Set(dir.path(), version.c_str()), 0) << "call " << call;
    EXPECT_EQ(Listing(), row.present) << "call " << call;
    // The part opened is the one this call wrote its header line into.
    const std::string opened = test::ReadFile(In(PartName(0, row.opened)));
    EXPECT_NE(opened.find("|TRVERSION=" + version + "|"), std::string::npos)
        << "call " << call << ": " << opened;
    EXPECT_EQ(lib.InitMonitor(0), 0);
  }
}

TEST_F(MonitorTest, EndMonitorBetweenCallsTakesPartZeroOfTheNextNumber) {
  for (int call = 0; call < 3; ++call) {
    ASSERT_EQ(Set(dir.path()), 0);
    EXPECT_EQ(lib.EndMonitor(0), 0);
  }
  EXPECT_EQ(Listing(), (Names{"GR000000.trc", "GR001000.trc", "GR002000.trc"}));
}

// ---- The search for a recording number --------------------------------------

TEST_F(MonitorTest, SearchLooksAtPartsZeroAndOneOnly) {
  struct Case {
    Names existing;
    std::string opened;
  };
  const Case cases[] = {
      {{"GR000000.trc", "GR001001.trc"}, "GR002000.trc"},
      {{"GR000002.trc", "GR000003.trc"}, "GR000000.trc"},
      {{"GR000001.trc"}, "GR001000.trc"},
      {{"GR000000.trc", "GR000001.trc", "GR000002.trc", "GR000003.trc"},
       "GR001000.trc"},
      {{"GR001000.trc", "GR000003.trc"}, "GR000000.trc"},
  };
  for (const Case& c : cases) {
    test::ScratchDirectory scratch;
    for (const std::string& name : c.existing) {
      test::WriteFile(scratch / name, "other " + name);
    }
    lib.EndMonitor(0);
    ASSERT_EQ(lib.SetMonitor(scratch.path().c_str(), 0, "v", 0), 0);
    lib.EndMonitor(0);

    Names expected = c.existing;
    expected.push_back(c.opened);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::ListDirectory(scratch.path()), expected) << c.opened;
    for (const std::string& name : c.existing) {
      EXPECT_EQ(test::ReadFile(scratch / name), "other " + name);
    }
    EXPECT_EQ(test::ReadFile(scratch / c.opened).substr(0, 5), "TIME=");
  }
}

TEST_F(MonitorTest, AnythingUnderAPartNameCountsAsPresent) {
  // A directory under a part's name opens as no file, yet it exists.
  test::MakeDirectory(In("GR000000.trc"));
  ASSERT_EQ(Set(dir.path()), 0);
  EXPECT_TRUE(test::IsDirectory(In("GR000000.trc")));
  EXPECT_EQ(Listing(), (Names{"GR000000.trc", "GR001000.trc"}));
  ASSERT_EQ(lib.InitMonitor(0), 0);

  test::MakeDirectory(In("GR001001.trc"));
  ASSERT_EQ(Set(dir.path()), 0);
  EXPECT_EQ(Listing(), (Names{"GR000000.trc", "GR001000.trc", "GR001001.trc",
                              "GR001002.trc"}));
}

TEST_F(MonitorTest, EveryNumberTakenChoosesNumberZero) {
  for (int number = 0; number < 1000; ++number) Place(PartName(number, 0));
  Place("GR000002.trc");  // the part after the one opened: deleted

  ASSERT_EQ(Set(dir.path()), 0);
  EXPECT_EQ(test::ReadFile(In("GR000001.trc")).substr(0, 5), "TIME=");
  EXPECT_FALSE(test::Exists(In("GR000002.trc")));
  EXPECT_EQ(test::ReadFile(In("GR000000.trc")), "other");
  EXPECT_EQ(Listing().size(), 1001u);
}

TEST_F(MonitorTest, AllFourPartsPresentFailsUntilEndMonitor) {
  ASSERT_EQ(Set(dir.path()), 0);  // number 0, part 000
  ASSERT_EQ(lib.InitMonitor(0), 0);
  const std::string first = test::ReadFile(In("GR000000.trc"));
  Place("GR000001.trc", "one");
  Place("GR000002.trc", "two");
  Place("GR000003.trc", "three");

  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(Set(dir.path()), 1) << "attempt " << attempt;
    EXPECT_EQ(lib.RecordData("1", "S", "abc", 3), 18);
  }
  EXPECT_EQ(lib.InitMonitor(0), 0);
  EXPECT_EQ(Set(dir.path()), 1) << "the number stays after TrInitMonitor";
  EXPECT_EQ(Listing(), (Names{"GR000000.trc", "GR000001.trc", "GR000002.trc",
                              "GR000003.trc"}));
  EXPECT_EQ(test::ReadFile(In("GR000000.trc")), first);
  EXPECT_EQ(test::ReadFile(In("GR000001.trc")), "one");
  EXPECT_EQ(test::ReadFile(In("GR000002.trc")), "two");
  EXPECT_EQ(test::ReadFile(In("GR000003.trc")), "three");

  EXPECT_EQ(lib.EndMonitor(0), 0);
  EXPECT_EQ(Set(dir.path()), 0);
  EXPECT_TRUE(test::Exists(In("GR001000.trc")));
}

// ---- Init and End with no file open -------------------------------------------

TEST_F(MonitorTest, InitMonitorWithNoFileOpenKeepsTheNumber) {
  ASSERT_EQ(Set(dir.path()), 0);
  EXPECT_EQ(lib.InitMonitor(0), 0);
  EXPECT_EQ(lib.InitMonitor(7), 0);  // nothing open now
  ASSERT_EQ(Set(dir.path()), 0);
  EXPECT_EQ(Listing(), (Names{"GR000000.trc", "GR000001.trc"}));
}

TEST_F(MonitorTest, EndMonitorWithNoFileOpenForgetsTheNumber) {
  EXPECT_EQ(lib.EndMonitor(0), 0);  // nothing ever opened
  ASSERT_EQ(Set(dir.path()), 0);
  EXPECT_EQ(lib.InitMonitor(0), 0);
  EXPECT_EQ(lib.EndMonitor(-1), 0);  // nothing open now
  ASSERT_EQ(Set(dir.path()), 0);
  EXPECT_EQ(Listing(), (Names{"GR000000.trc", "GR001000.trc"}));
}

// ---- TrSetMonitor while a file is open ---------------------------------------

TEST_F(MonitorTest, SetMonitorWhileRecordingClosesTheFileAndTakesTheNextPart) {
  ASSERT_EQ(Set(dir.path(), "first"), 0);
  lib.RecordData("1", "S", "a", 1);
  const std::string first = test::ReadFile(In("GR000000.trc"));

  ASSERT_EQ(Set(dir.path(), "second"), 0);
  lib.RecordData("2", "S", "b", 1);
  EXPECT_EQ(Listing(), (Names{"GR000000.trc", "GR000001.trc"}));
  EXPECT_EQ(test::ReadFile(In("GR000000.trc")), first);
  const std::string second = test::ReadFile(In("GR000001.trc"));
  EXPECT_NE(second.find("|TRVERSION=second|"), std::string::npos);
  EXPECT_NE(second.find("2S-1-"), std::string::npos);
#ifdef _WIN32
  // The library holds the first part no longer.
  test::ExclusiveHold hold(In("GR000000.trc"));
  EXPECT_TRUE(hold.held());
#endif
}

// ---- The header line ----------------------------------------------------------

TEST_F(MonitorTest, HeaderLineCarriesVersionFlagAndUtc8Time) {
  struct Case {
    const char* version;  // null: the default
    int flag;
    std::string written;
  };
  const Case cases[] = {
      {"V2.1 build 7", 0, "V2.1 build 7"},
      {"", 5, ""},
      {nullptr, 0, "unknow"},
      {nullptr, 1, "unknow"},  // the header line is never scrambled
      {"v", -7, "v"},
      {"\xB0\xE6\xB1\xBE", 2, "\xB0\xE6\xB1\xBE"},  // double-byte text
  };
  for (const Case& c : cases) {
    test::ScratchDirectory scratch;
    lib.EndMonitor(0);
    const test::UtcTime before = test::NowUtc();
    ASSERT_EQ(lib.SetMonitor(scratch.path().c_str(), 0, c.version, c.flag), 0);
    const test::UtcTime after = test::NowUtc();
    lib.EndMonitor(0);
    SCOPED_TRACE(c.written);
    ExpectHeaderOnly(scratch / "GR000000.trc", c.written,
                     std::to_string(c.flag), before, after);
  }
}

TEST_F(MonitorTest, OverLongVersionIsCutAndTheLineStillEndsWhole) {
  const std::string version(300, 'v');
  const test::UtcTime before = test::NowUtc();
  ASSERT_EQ(Set(dir.path(), version.c_str(), 3), 0);
  const test::UtcTime after = test::NowUtc();
  const std::string path = In("GR000000.trc");
  EXPECT_EQ(test::ReadFile(path).size(), 100u);
  ExpectHeaderOnly(path, std::string(53, 'v'), "3", before, after);
}

// ---- The recording directory ---------------------------------------------------

TEST_F(MonitorTest, DirectoryTooLongForCompleteNamesOpensNothing) {
  const std::string base = dir.path() + test::Separator();
  ASSERT_LT(base.size(), 200u);
  const std::string too_long = base + std::string(247 - base.size(), 'd');
  ASSERT_EQ(too_long.size(), 247u);
  EXPECT_EQ(Set(too_long), 1);
  EXPECT_EQ(lib.RecordData("1", "S", "abc", 3), 18);
  EXPECT_EQ(Listing(), Names{});

  const std::string longest = base + std::string(246 - base.size(), 'd');
  ASSERT_EQ(Set(longest), 0);
  EXPECT_TRUE(test::Exists(test::Join(longest, "GR000000.trc")));
}

TEST_F(MonitorTest, MissingDirectoryIsCreatedOneLevelOnly) {
  const std::string one_level = In("rec");
  ASSERT_EQ(Set(one_level), 0);
  EXPECT_EQ(test::ListDirectory(one_level), Names{"GR000000.trc"});
  lib.EndMonitor(0);

  const std::string two_levels = test::Join(In("missing"), "rec");
  EXPECT_EQ(Set(two_levels), 1);
  EXPECT_EQ(Listing(), Names{"rec"});
}

TEST_F(MonitorTest, NullDirectoryRecordsIntoTheDefaultDirectory) {
#ifdef _WIN32
  const std::string directory = "C:\\TRLogPC";
  const bool existed = test::Exists(directory);
  const Names before = test::ListDirectory(directory);
  // The file the search must choose, from what another program left there.
  int number = 0;
  auto present = [&](const std::string& name) {
    return test::Exists(test::Join(directory, name));
  };
  while (number < 1000 &&
         (present(PartName(number, 0)) || present(PartName(number, 1)))) {
    ++number;
  }
  ASSERT_LT(number, 1000) << directory << " is full";
  const std::string expected = test::Join(directory, PartName(number, 0));
  if (!existed) EXPECT_EQ(expected, "C:\\TRLogPC\\GR000000.trc");

  const int result = lib.SetMonitor(nullptr, 0, nullptr, 0);
  lib.EndMonitor(0);
  const std::string header = test::ReadFile(expected);
  // Leave behind only what was there.
  for (const std::string& name : test::ListDirectory(directory)) {
    if (std::find(before.begin(), before.end(), name) == before.end()) {
      test::RemoveTree(test::Join(directory, name));
    }
  }
  if (!existed) test::RemoveTree(directory);

  EXPECT_EQ(result, 0);
  EXPECT_NE(header.find("|TRVERSION=unknow|ENCRYPT=0\n\n"), std::string::npos)
      << header;
#else
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", dir.path().c_str(), 1);
  const int result = lib.SetMonitor(nullptr, 0, nullptr, 0);
  lib.EndMonitor(0);
  if (old_home) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }

  EXPECT_EQ(result, 0);
  EXPECT_EQ(Listing(), Names{"TRLogPC"});
  EXPECT_EQ(test::ListDirectory(In("TRLogPC")), Names{"GR000000.trc"});
  const std::string header =
      test::ReadFile(test::Join(In("TRLogPC"), "GR000000.trc"));
  EXPECT_NE(header.find("|TRVERSION=unknow|ENCRYPT=0\n\n"), std::string::npos)
      << header;
#endif
}

#ifdef _WIN32

// ---- Presence and sharing (Windows sharing rules) -------------------------------

TEST_F(MonitorTest, PartHeldOpenByAnotherHandleCountsAsPresent) {
  ASSERT_EQ(Set(dir.path()), 0);  // number 0, part 000
  ASSERT_EQ(lib.InitMonitor(0), 0);
  Place("GR000001.trc", "held");
  {
    test::ExclusiveHold hold(In("GR000001.trc"));
    ASSERT_TRUE(hold.held());
    EXPECT_EQ(Set(dir.path()), 0);
    lib.RecordData("1", "S", "abc", 3);
    EXPECT_EQ(lib.InitMonitor(0), 0);
  }
  EXPECT_EQ(test::ReadFile(In("GR000001.trc")), "held");
  EXPECT_EQ(test::ReadFile(In("GR000002.trc")).substr(0, 5), "TIME=");
  EXPECT_EQ(Listing(),
            (Names{"GR000000.trc", "GR000001.trc", "GR000002.trc"}));
}

TEST_F(MonitorTest, SearchSkipsANumberWhosePartIsHeldOpen) {
  const std::string cases[] = {"GR000000.trc", "GR000001.trc"};
  for (const std::string& held_name : cases) {
    test::ScratchDirectory scratch;
    test::WriteFile(scratch / held_name, "held");
    {
      test::ExclusiveHold hold(scratch / held_name);
      ASSERT_TRUE(hold.held());
      lib.EndMonitor(0);
      EXPECT_EQ(lib.SetMonitor(scratch.path().c_str(), 0, "v", 0), 0);
      lib.EndMonitor(0);
    }
    EXPECT_EQ(test::ReadFile(scratch / held_name), "held");
    EXPECT_EQ(test::ListDirectory(scratch.path()),
              (Names{held_name, "GR001000.trc"}));
  }
}

TEST_F(MonitorTest, OpenRecordingFileCanBeReadAndWrittenByAnotherHandle) {
  ASSERT_EQ(Set(dir.path()), 0);
  ASSERT_EQ(lib.RecordData("1", "S", "abc", 3), 18);
  const std::string path = In("GR000000.trc");

  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
  char buffer[512];
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(reader, buffer, sizeof buffer, &got, nullptr));
  CloseHandle(reader);
  const std::string bytes(buffer, got);
  ASSERT_GE(bytes.size(), 18u);
  EXPECT_EQ(bytes.substr(0, 5), "TIME=");
  EXPECT_EQ(bytes.substr(bytes.size() - 18, 7), test::Bytes("\xFE\xFF" "1S-3-"));
  EXPECT_EQ(bytes.substr(bytes.size() - 5), "abc\n\n");

  // A handle that allows no sharing cannot have it while it is recorded.
  test::ExclusiveHold hold(path);
  EXPECT_FALSE(hold.held());
}

#endif  // _WIN32

}  // namespace
