// The error log: the UTC+8 prefix, the entry layout, appending, and the
// places where an entry is dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "files/error_log.h"
#include "support/test_support.h"

namespace {

using test::kLogName;

TEST(FormatLogPrefix, ShiftsToUtc8AndCarriesTheDate) {
  const struct {
    trlog::platform::CalendarTime utc;
    const char* expected;
  } cases[] = {
      {{2023, 12, 31, 23, 30, 5}, "1/01 07:30:05\t"},
      {{2023, 3, 5, 16, 0, 0}, "3/06 00:00:00\t"},
      {{2023, 3, 5, 15, 59, 59}, "3/05 23:59:59\t"},
      {{2023, 10, 1, 2, 3, 4}, "10/01 10:03:04\t"},
      {{2024, 2, 28, 20, 0, 0}, "2/29 04:00:00\t"},
      {{2023, 2, 28, 20, 0, 0}, "3/01 04:00:00\t"},
      {{2023, 4, 30, 16, 0, 0}, "5/01 00:00:00\t"},
      {{2023, 9, 30, 17, 8, 9}, "10/01 01:08:09\t"},
      {{2023, 11, 30, 7, 59, 0}, "11/30 15:59:00\t"},
  };
  for (const auto& c : cases) {
    char buffer[32];
    int length = trlog::FormatLogPrefix(buffer, c.utc);
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()))
        << c.expected;
  }
}

// The prefix the log should carry at the moment t, from the test's own
// clock: UTC seconds plus 8 hours.
std::string Utc8Prefix(std::time_t t) {
  t += 8 * 3600;
  std::tm shifted = *std::gmtime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%d/%02d %02d:%02d:%02d\t",
                shifted.tm_mon + 1, shifted.tm_mday, shifted.tm_hour,
                shifted.tm_min, shifted.tm_sec);
  return text;
}

TEST(WriteErrorLog, CreatesTheLogAndAppendsEntries) {
  test::ScratchDirectory dir;
  const std::string source = dir / "GR001000.trc";
  const std::string log = dir / kLogName;
  const std::vector<std::string> messages = {"first", "second\n", "",
                                             test::Bytes("\xB4\xB4\xBD\xA8")};
  for (const std::string& message : messages) {
    trlog::WriteErrorLog(message.c_str(), source.c_str());
  }
  EXPECT_EQ(test::ListDirectory(dir.path()),
            std::vector<std::string>{kLogName});
  const std::string bytes = test::ReadFile(log);
  EXPECT_EQ(test::LogMessages(bytes), messages);
  // A message's own line feed is followed directly by the terminator.
  EXPECT_NE(bytes.find("\tsecond\n\r\n\r\n"), std::string::npos);
  // The empty message leaves the prefix and the terminator alone.
  EXPECT_NE(bytes.find("\t\r\n\r\n"), std::string::npos);
}

TEST(WriteErrorLog, AppendsToAnExistingLog) {
  test::ScratchDirectory dir;
  const std::string log = dir / kLogName;
  test::WriteFile(log, "older entries\r\n\r\n");
  trlog::WriteErrorLog("new", (dir / "GR001000.trc").c_str());
  const std::string bytes = test::ReadFile(log);
  ASSERT_EQ(bytes.substr(0, 17), "older entries\r\n\r\n");
  EXPECT_EQ(test::LogMessages(bytes.substr(17)),
            std::vector<std::string>{"new"});
}

TEST(WriteErrorLog, PrefixIsTheUtc8TimeOfTheEntry) {
  test::ScratchDirectory dir;
  const std::time_t before = std::time(nullptr);
  trlog::WriteErrorLog("timed", (dir / "GR001000.trc").c_str());
  const std::time_t after = std::time(nullptr);
  const std::string bytes = test::ReadFile(dir / kLogName);
  const std::string prefix = bytes.substr(0, bytes.find('\t') + 1);
  // The C library's clock and the system time the log reads may round a
  // second apart, so a second either side still counts.
  bool matched = false;
  for (std::time_t t = before - 1; t <= after + 1; ++t) {
    matched = matched || prefix == Utc8Prefix(t);
  }
  EXPECT_TRUE(matched) << "prefix " << prefix << " not the time of "
                       << Utc8Prefix(before);
  EXPECT_EQ(bytes.substr(prefix.size()), "timed\r\n\r\n");
}

TEST(WriteErrorLog, MissingDirectoryDropsTheEntry) {
  test::ScratchDirectory dir;
  const std::string source = test::Join(dir / "missing", "GR001000.trc");
  trlog::WriteErrorLog("lost", source.c_str());
  EXPECT_TRUE(test::ListDirectory(dir.path()).empty());
}

// A log path over 259 bytes is dropped, never cut into another name.
TEST(WriteErrorLog, LogPathMustFitWhole) {
  for (size_t log_length : {259u, 260u}) {
    test::ScratchDirectory scratch;
    const size_t directory_length = log_length - 1 - kLogName.size();
    std::string directory = scratch.path();
    while (directory.size() < directory_length) {
      // Components of up to 100 bytes, never leaving room for an empty one.
      size_t room = directory_length - directory.size() - 1;
      size_t part = room <= 100 ? room : room - 100 >= 2 ? 100 : 50;
      directory = test::Join(directory, std::string(part, 'd'));
      test::MakeDirectory(directory);
    }
    ASSERT_EQ(directory.size(), directory_length);
    ASSERT_TRUE(test::IsDirectory(directory));
    trlog::WriteErrorLog("deep", test::Join(directory, "GR.trc").c_str());
    if (log_length == 259) {
      EXPECT_EQ(test::LogMessages(test::ReadFile(directory + test::Separator() +
                                                 kLogName)),
                std::vector<std::string>{"deep"});
    } else {
      EXPECT_TRUE(test::ListDirectory(directory).empty());
    }
  }
}

#ifdef _WIN32
TEST(WriteErrorLog, LogHeldWithoutSharingDropsTheEntry) {
  test::ScratchDirectory dir;
  const std::string log = dir / kLogName;
  test::WriteFile(log, "kept");
  {
    test::ExclusiveHold hold(log);
    ASSERT_TRUE(hold.held());
    trlog::WriteErrorLog("lost", (dir / "GR001000.trc").c_str());
  }
  EXPECT_EQ(test::ReadFile(log), "kept");
}
#else
// A source path without a separator logs into $HOME/TRLogPC, only when that
// directory exists.
TEST(WriteErrorLog, SourceWithoutSeparatorLogsIntoTheDefaultDirectory) {
  test::DefaultDirectoryHome home;

  trlog::WriteErrorLog("lost", "GR001000.trc");
  EXPECT_TRUE(test::ListDirectory(home.home()).empty());

  test::MakeDirectory(home.directory());
  trlog::WriteErrorLog("kept", "GR001000.trc");
  EXPECT_EQ(test::LogMessages(
                test::ReadFile(test::Join(home.directory(), kLogName))),
            std::vector<std::string>{"kept"});
}
#endif

}  // namespace
