// TrSplitFile: its results, its messages, the header check and what it
// does to the caller's path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/messages.h"
#include "base/bounded_text.h"
#include "format/record_format.h"
#include "split/split_entry.h"
#include "support/recording_fixtures.h"
#include "support/test_support.h"
#include "trlog.h"

namespace {

namespace msg = trlog::messages;
using test::Numbered;
using Log = std::vector<std::string>;
using Names = std::vector<std::string>;

using test::kLogName;
const std::string kEnd = msg::kEndOfFileReached;

std::string HeaderLine(const std::string& flag) {
  return "TIME=2024-02-29 23:59:58|TRVERSION=fixture|" + flag + "\n\n";
}

std::string Record(const std::string& tag, const std::string& data) {
  return "\xFE\xFF" + tag + "S-" + std::to_string(data.size()) + "-05:07\n" +
         data + "\n\n";
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// Calls TrSplitFile on a writable copy of path; returns the result and
// leaves the buffer as the call left it in *after.
int Split(const std::string& path, int mode, std::string* after) {
  test::WritableText buffer(path);
  int result = TrSplitFile(buffer.get(), mode);
  *after = buffer.Text();
  return result;
}

Log LogOf(const test::ScratchDirectory& scratch) {
  return test::LogMessages(test::ReadFile(scratch / kLogName));
}

// ---- The header check ------------------------------------------------------

struct HeaderLengthCase {
  std::string bytes;
  std::size_t count;
  int expected;
};

TEST(FindHeaderLength, EndsAfterTheFirstPairOfLineFeedsWithinTheCount) {
  const std::string header = HeaderLine("ENCRYPT=1");
  const HeaderLengthCase cases[] = {
      {header + "\xFE\xFF", header.size() + 2, static_cast<int>(header.size())},
      {"\n\n", 2, 2},
      {"a\nb\n\nc\n\n", 8, 5},
      {"a\n\n", 2, 0},          // the second line feed lies past the count
      {"a\n\n", 3, 3},
      {"\n", 1, 0},
      {"", 0, 0},
      {std::string(98, 'v') + "\n\n", 100, 100},
      {std::string(99, 'v') + "\n\n", 100, 0},
  };
  for (const HeaderLengthCase& c : cases) {
    EXPECT_EQ(trlog::FindHeaderLength(c.bytes.data(), c.count), c.expected)
        << testing::PrintToString(c.bytes) << " count " << c.count;
  }
}

struct FlagCase {
  std::string bytes;
  bool found;
  int flag;
};

TEST(FindScramblingFlag, ReadsTheNumberAfterTheFirstKey) {
  const FlagCase cases[] = {
      {"|ENCRYPT=1\n\n", true, 1},
      {"|ENCRYPT=0\n\n", true, 0},
      {"|ENCRYPT=2\n\n", true, 2},
      {"|ENCRYPT=-1\n\n", true, -1},
      {"|ENCRYPT= \t+12x\n\n", true, 12},
      {"|ENCRYPT=\n\n", true, 0},
      {"|ENCRYPT=x1\n\n", true, 0},
      {"|ENCRYPT =1\n\n", true, 1},
      // "ENCRYPT=" wins over an earlier "ENCRYPT =".
      {"ENCRYPT =1|ENCRYPT=0\n\n", true, 0},
      // The search goes past the header line, within the bytes given.
      {"T\n\nENCRYPT=1", true, 1},
      {"|ENCRYPT: 1\n\n", false, 0},
      {"|encrypt=1\n\n", false, 0},
      {"|ENCRYPT  =1\n\n", false, 0},
      {"", false, 0},
      // The number is read from at most 100 bytes after the key, however
      // many are given.
      {"|ENCRYPT=" + std::string(200, ' ') + "7\n\n", true, 0},
      {"|ENCRYPT=" + std::string(99, ' ') + "7\n\n", true, 7},
  };
  for (const FlagCase& c : cases) {
    int flag = 99;
    EXPECT_EQ(trlog::FindScramblingFlag(c.bytes.data(), c.bytes.size(), &flag),
              c.found)
        << c.bytes;
    EXPECT_EQ(flag, c.flag) << c.bytes;
  }
}

TEST(FindScramblingFlag, NeverReadsPastTheCount) {
  const std::string bytes = "|ENCRYPT=12345";
  int flag = 99;
  EXPECT_TRUE(trlog::FindScramblingFlag(bytes.data(), 11, &flag));
  EXPECT_EQ(flag, 12);
  EXPECT_FALSE(trlog::FindScramblingFlag(bytes.data(), 8, &flag));
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(trlog::FindScramblingFlag(bytes.data(), 9, &flag));
  EXPECT_EQ(flag, 0);
}

// ---- Result 0 --------------------------------------------------------------

// A lower-case path, so that an upper-casing after a result 0 would show.
const std::string kLowerName = "gr001000.trc";

struct RefusedCase {
  std::string name;
  // Makes whatever stands at the path; nullptr for a missing file.
  std::function<void(const std::string& path)> prepare;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
  return out << c.name;
}

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, ReturnsZeroLogsOnceAndLeavesThePath) {
  const RefusedCase& c = GetParam();
  test::ScratchDirectory scratch;
  const std::string path = scratch / kLowerName;
  if (c.prepare) c.prepare(path);
  const std::string before = test::ReadFile(path);
  std::string after;
  EXPECT_EQ(Split(path, 0, &after), 0);
  EXPECT_EQ(after, path);
  EXPECT_EQ(LogOf(scratch), Log{c.message});
  // Nothing but the message: no output directory, the file unchanged.
  Names expected = {kLogName};
  if (c.prepare) expected.push_back(kLowerName);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test::ListDirectory(scratch.path()), expected);
  EXPECT_EQ(test::ReadFile(path), before);
#ifdef _WIN32
  // No handle stays open.
  if (c.prepare) {
    test::ExclusiveHold hold(path);
    EXPECT_EQ(hold.held(), !test::IsDirectory(path));
  }
#endif
}

void Write(const std::string& path, const std::string& bytes) {
  test::WriteFile(path, bytes);
}

std::vector<RefusedCase> RefusedCases() {
  const std::string record = Record("1", "abc");
  // A version text of 54 bytes makes the header line 101 bytes long.
  const std::string long_header = "TIME=2024-02-29 23:59:58|TRVERSION=" +
                                  std::string(54, 'v') + "|ENCRYPT=0\n\n";
  return {
      {"Missing", nullptr, msg::kSourceMissing},
      // A directory exists but does not open as a file.
      {"Directory", [](const std::string& p) { test::MakeDirectory(p); },
       msg::kSourceOpenFailed},
      {"EmptyFile", [](const std::string& p) { Write(p, ""); },
       msg::kHeaderIncomplete},
      {"OneLineFeed", [](const std::string& p) { Write(p, "TIME=\n"); },
       msg::kHeaderIncomplete},
      {"NoRecording",
       [](const std::string& p) { Write(p, std::string(300, 'x') + "\n\n"); },
       msg::kHeaderIncomplete},
      {"HeaderOf101Bytes",
       [=](const std::string& p) { Write(p, long_header + record); },
       msg::kHeaderIncomplete},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused, testing::ValuesIn(RefusedCases()),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                           return info.param.name;
                         });

#ifdef _WIN32
TEST(SplitEntry, AFileHeldWithoutSharingIsNotOpened) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kLowerName;
  const std::string recording = HeaderLine("ENCRYPT=0") + Record("1", "abc");
  test::WriteFile(path, recording);
  std::string after;
  {
    test::ExclusiveHold hold(path);
    ASSERT_TRUE(hold.held());
    EXPECT_EQ(Split(path, 0, &after), 0);
  }
  EXPECT_EQ(after, path);
  EXPECT_EQ(LogOf(scratch), Log{msg::kSourceOpenFailed});
  EXPECT_EQ(test::ListDirectory(scratch.path()), (Names{kLogName, kLowerName}));
  EXPECT_EQ(test::ReadFile(path), recording);
}
#endif

// A path that does not fit a path buffer is never cut into another name:
// nothing is written, not even a message, though the cut name exists. One
// byte less still fits.
TEST(SplitEntry, APathOver259BytesWritesNothing) {
  test::ScratchDirectory scratch;
  const std::size_t room = scratch.path().size() + 1 + 4;  // separator, .trc
  ASSERT_LT(room, 200u);
  for (std::size_t length : {260u, 261u, 300u}) {
    const std::string path =
        scratch / (std::string(length - room, 'g') + ".trc");
    ASSERT_EQ(path.size(), length);
    const std::string cut = path.substr(0, 259);
    test::WriteFile(cut, HeaderLine("ENCRYPT=0") + Record("1", "abc"));
    std::string after;
    EXPECT_EQ(Split(path, 0, &after), 0) << length;
    EXPECT_EQ(after, path);
    EXPECT_EQ(test::ListDirectory(scratch.path()).size(), 1u) << length;
    test::RemoveTree(cut);
  }
  const std::string fits = scratch / (std::string(259 - room, 'g') + ".trc");
  ASSERT_EQ(fits.size(), 259u);
  std::string after;
  EXPECT_EQ(Split(fits, 0, &after), 0);
  EXPECT_EQ(LogOf(scratch), Log{msg::kSourceMissing});
}

// No path at all: nothing to open, nothing to log beside.
TEST(SplitEntry, ANullPathReturnsZero) {
  for (int mode = 0; mode <= 2; ++mode) {
    EXPECT_EQ(TrSplitFile(nullptr, mode), 0) << "mode " << mode;
  }
}

// ---- Result 1 --------------------------------------------------------------

struct FlagSplitCase {
  std::string name;
  std::string header;
  bool scrambled;  // how the records are stored
  Log log;
  bool written;    // whether the record reaches the per-tag file
  std::string data = "abc";
};

std::ostream& operator<<(std::ostream& out, const FlagSplitCase& c) {
  return out << c.name;
}

class ScramblingFlag : public testing::TestWithParam<FlagSplitCase> {};

TEST_P(ScramblingFlag, DecidesHowTheRecordsAreRead) {
  const FlagSplitCase& c = GetParam();
  test::ScratchDirectory scratch;
  const std::string record = Record("1", c.data);
  test::WriteFile(scratch / "GR001000.trc",
                  c.header + (c.scrambled ? test::Xor(record, trlog::kKeyByte)
                                          : record));
  std::string after;
  EXPECT_EQ(Split(scratch / "GR001000.trc", 0, &after), 1);
  EXPECT_EQ(LogOf(scratch), c.log);
  const std::string output = test::Join(scratch / "GR001000", "GR001000_1.trc");
  EXPECT_EQ(test::ReadFile(output),
            c.written ? c.header + "S-" + std::to_string(c.data.size()) +
                            "-05:07\n" + c.data + "\n\n"
                      : "");
}

std::vector<FlagSplitCase> FlagSplitCases() {
  const std::string missing = msg::kScramblingFlagMissing;
  const std::string no_key = "TIME=2024-02-29 23:59:58|TRVERSION=fixture\n\n";
  return {
      {"Flag1", HeaderLine("ENCRYPT=1"), true, {kEnd}, true},
      {"BlankBeforeEquals", HeaderLine("ENCRYPT =1"), true, {kEnd}, true},
      {"Flag2", HeaderLine("ENCRYPT=2"), false, {kEnd}, true},
      {"Flag0", HeaderLine("ENCRYPT=0"), false, {kEnd}, true},
      {"NeitherKey", no_key, false, {missing, kEnd}, true},
      // Read as unscrambled, the scrambled records are damage from the
      // first byte on; the result is 1 all the same.
      {"NeitherKeyScrambledRecords", no_key, true,
       {missing, Numbered(msg::kHeadUnrepairable, 1)}, false},
      // The key is looked for in all of the first 100 bytes: here in the
      // data of the first record, so the plain records are read as
      // scrambled.
      {"KeyInTheFirstRecord", no_key, false,
       {Numbered(msg::kHeadUnrepairable, 1)}, false, "ENCRYPT=1"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, ScramblingFlag,
                         testing::ValuesIn(FlagSplitCases()),
                         [](const testing::TestParamInfo<FlagSplitCase>& info) {
                           return info.param.name;
                         });

TEST(SplitEntry, AHeaderEndingAtTheHundredthByteIsAccepted) {
  test::ScratchDirectory scratch;
  std::string header = HeaderLine("ENCRYPT=0");
  header.insert(header.find("|ENCRYPT"), 100 - header.size(), 'v');
  ASSERT_EQ(header.size(), 100u);
  test::WriteFile(scratch / "GR001000.trc", header + Record("1", "abc"));
  std::string after;
  EXPECT_EQ(Split(scratch / "GR001000.trc", 1, &after), 1);
  EXPECT_EQ(LogOf(scratch), Log{kEnd});
  EXPECT_EQ(test::ReadFile(test::Join(scratch / "GR001000",
                                      "GR001000_1_S.trc")),
            header + "abc");
}

// After a result 1 the caller's path is upper-cased on Windows, and the
// outputs lie under the upper-case base name; the tag keeps its case.
// Natively file names tell case apart, and the path stays as given.
struct CaseFoldingCase {
  std::string name;  // the recording's file name, as the caller gives it
  std::string upper;  // the same, upper-cased by the rules of code page 936
};

TEST(SplitEntry, UpperCasesTheCallersPathOnWindowsOnly) {
  const CaseFoldingCase cases[] = {
      {"gr001000.trc", "GR001000.TRC"},
      {"Gr001000.Trc", "GR001000.TRC"},
      // Full-width a becomes full-width A; the CJK characters stay, also
      // one whose trail byte is the ASCII 'a'.
      {"gr\xA3\xE1\x81\x61\xD6\xD0.trc", "GR\xA3\xC1\x81\x61\xD6\xD0.TRC"},
  };
  for (const CaseFoldingCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    test::ScratchDirectory scratch;
    const std::string path = scratch / c.name;
    const std::string header = HeaderLine("ENCRYPT=0");
    test::WriteFile(path, header + Record("ab", "xyz"));
    std::string after;
    EXPECT_EQ(Split(path, 0, &after), 1);
#ifdef _WIN32
    const std::string split_name = c.upper;
    EXPECT_EQ(after, UpperAscii(scratch.path()) + "\\" + c.upper);
#else
    const std::string split_name = c.name;
    EXPECT_EQ(after, path);
#endif
    const std::string base = split_name.substr(0, split_name.rfind('.'));
    Names expected = {base, kLogName, c.name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::ListDirectory(scratch.path()), expected);
    EXPECT_EQ(test::ListDirectory(scratch / base), Names{base + "_ab.trc"});
    EXPECT_EQ(test::ReadFile(test::Join(scratch / base, base + "_ab.trc")),
              header + "S-3-05:07\nxyz\n\n");
    EXPECT_EQ(LogOf(scratch), Log{kEnd});
  }
}

}  // namespace
