// ParseFilePath: the six layouts, the default directory, names that do not
// fit, invalid modes, unsafe tag bytes and double-byte characters.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/messages.h"
#include "files/path_derivation.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using trlog::kPathBufferSize;

// A path written with '\\' between its parts, in the platform's form.
std::string P(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = test::Separator();
  }
  return path;
}

// Parts joined with the platform's separator, for parts that hold the byte
// 0x5C as the trail byte of a double-byte character.
std::string JoinParts(std::initializer_list<std::string> parts) {
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty()) path += test::Separator();
    path += part;
  }
  return path;
}

struct Derived {
  bool ok;
  std::string text;
};

Derived Derive(const std::string& source, int mode,
               const char* first = nullptr, const char* second = nullptr) {
  char result[kPathBufferSize];
  std::memset(result, 'x', sizeof result);  // leftovers would show
  bool ok = trlog::ParseFilePath(result, source.c_str(),
                                 static_cast<trlog::PathMode>(mode), first,
                                 second);
  size_t length = strnlen(result, sizeof result);
  EXPECT_LT(length, sizeof result) << "result not terminated for " << source;
  return Derived{ok, std::string(result, length)};
}

struct LayoutCase {
  const char* source;  // '\\' stands for the separator
  int mode;
  const char* first;
  const char* second;
  const char* expected;  // '\\' stands for the separator
};

TEST(ParseFilePath, FormsEachModeLayout) {
  const LayoutCase cases[] = {
      // The worked example: every mode of one source.
      {"D:\\REC\\GR001000.TRC", 1, "A", "S", "D:\\REC\\GR001000.TRC"},
      {"D:\\REC\\GR001000.TRC", 2, "A", "S", "D:\\REC\\GR001000\\GR001000_A.trc"},
      {"D:\\REC\\GR001000.TRC", 3, "A", "S", "D:\\REC\\GR001000\\GR001000_A_S.trc"},
      {"D:\\REC\\GR001000.TRC", 4, "A", "S", "D:\\REC\\GR001000\\"},
      {"D:\\REC\\GR001000.TRC", 5, "A", "S", "D:\\REC\\"},
      {"D:\\REC\\GR001000.TRC", 6, "A", "S", "D:\\REC\\GR001000\\GR001000.trc"},
      // The root of a drive: the directory is "C:".
      {"C:\\GR001000.trc", 1, nullptr, nullptr, "C:\\GR001000.trc"},
      {"C:\\GR001000.trc", 4, nullptr, nullptr, "C:\\GR001000\\"},
      {"C:\\GR001000.trc", 5, nullptr, nullptr, "C:\\"},
      // Several dots: only the last one ends the base name.
      {"D:\\x\\a.b.trc", 1, nullptr, nullptr, "D:\\x\\a.b.trc"},
      {"D:\\x\\a.b.trc", 2, "1", nullptr, "D:\\x\\a.b\\a.b_1.trc"},
      {"D:\\x\\a.b.trc", 6, nullptr, nullptr, "D:\\x\\a.b\\a.b.trc"},
      // A dot in a directory name only: the file name has no extension.
      {"D:\\x.y\\GR001", 1, nullptr, nullptr, "D:\\x.y\\GR001"},
      {"D:\\x.y\\GR001", 2, "A", nullptr, "D:\\x.y\\GR001\\GR001_A.trc"},
      {"D:\\x.y\\GR001", 3, "A", "R", "D:\\x.y\\GR001\\GR001_A_R.trc"},
      {"D:\\x.y\\GR001", 4, nullptr, nullptr, "D:\\x.y\\GR001\\"},
      {"D:\\x.y\\GR001", 5, nullptr, nullptr, "D:\\x.y\\"},
      {"D:\\x.y\\GR001", 6, nullptr, nullptr, "D:\\x.y\\GR001\\GR001.trc"},
      // The source's extension never reaches the output names.
      {"D:\\x\\GR.Log", 2, "7", nullptr, "D:\\x\\GR\\GR_7.trc"},
      {"D:\\x\\GR.Log", 3, "7", "S", "D:\\x\\GR\\GR_7_S.trc"},
      {"D:\\x\\GR.Log", 6, nullptr, nullptr, "D:\\x\\GR\\GR.trc"},
      // A name ending in "." keeps its empty extension in mode 1.
      {"D:\\x\\GR.", 1, nullptr, nullptr, "D:\\x\\GR."},
      {"D:\\x\\GR.", 6, nullptr, nullptr, "D:\\x\\GR\\GR.trc"},
      // Empty first and second texts.
      {"D:\\REC\\GR001000.TRC", 2, "", nullptr, "D:\\REC\\GR001000\\GR001000_.trc"},
      {"D:\\REC\\GR001000.TRC", 3, "", "", "D:\\REC\\GR001000\\GR001000__.trc"},
  };
  for (const LayoutCase& c : cases) {
    Derived got = Derive(P(c.source), c.mode, c.first, c.second);
    EXPECT_TRUE(got.ok) << c.source << " mode " << c.mode;
    EXPECT_EQ(got.text, P(c.expected)) << c.source << " mode " << c.mode;
  }
}

#ifndef _WIN32
TEST(ParseFilePath, NativeRootHasAnEmptyDirectory) {
  EXPECT_EQ(Derive("/GR001000.trc", 5).text, "/");
  EXPECT_EQ(Derive("/GR001000.trc", 4).text, "/GR001000/");
  EXPECT_EQ(Derive("/GR001000.trc", 1).text, "/GR001000.trc");
}
#endif

// Natively the default directory lies in $HOME, which the test sets.
class DefaultDirectory : public ::testing::Test {
 protected:
  test::DefaultDirectoryHome home_;
  const std::string expected_ = home_.directory();
};

TEST_F(DefaultDirectory, SourceWithoutSeparatorLiesInIt) {
  const std::string sep(1, test::Separator());
  const struct {
    const char* source;
    int mode;
    std::string expected;
  } cases[] = {
      {"GR001000.trc", 1, expected_ + sep + "GR001000.trc"},
      {"GR001000.trc", 2, expected_ + sep + "GR001000" + sep + "GR001000_1.trc"},
      {"GR001000.trc", 4, expected_ + sep + "GR001000" + sep},
      {"GR001000.trc", 5, expected_ + sep},
      {"GR001000.trc", 6, expected_ + sep + "GR001000" + sep + "GR001000.trc"},
      {"GR001000", 1, expected_ + sep + "GR001000"},
  };
  for (const auto& c : cases) {
    Derived got = Derive(c.source, c.mode, "1", "S");
    EXPECT_TRUE(got.ok) << c.source << " mode " << c.mode;
    EXPECT_EQ(got.text, c.expected) << c.source << " mode " << c.mode;
  }
}

TEST(ParseFilePath, RefusesWhatDoesNotFitAndNeverCuts) {
  const std::string a252(252, 'a');
  const std::string b255(255, 'b');
  const std::string b256(256, 'b');
  const std::string c130(130, 'c');
  const std::string t250(250, 't');
  const struct {
    std::string source;
    int mode;
    const char* first;
    bool ok;
    std::string expected;
  } cases[] = {
      // A source of 259 bytes fits; one of 260 does not, in any mode.
      {P("D:\\") + a252 + ".trc", 1, nullptr, true, P("D:\\") + a252 + ".trc"},
      {P("D:\\") + a252 + ".trc", 5, nullptr, true, P("D:\\")},
      {P("D:\\") + a252 + "a.trc", 1, nullptr, false, ""},
      {P("D:\\") + a252 + "a.trc", 5, nullptr, false, ""},
      // Mode 4 of a name without extension: 259 bytes fit, 260 do not.
      {P("D:\\") + b255, 4, nullptr, true, P("D:\\") + b255 + P("\\")},
      {P("D:\\") + b256, 4, nullptr, false, ""},
      {P("D:\\") + b256, 1, nullptr, true, P("D:\\") + b256},
      // The base name twice, or a long tag, overflows a short source.
      {P("D:\\x\\") + c130 + ".trc", 2, "1", false, ""},
      {P("D:\\x\\") + c130 + ".trc", 6, nullptr, false, ""},
      {P("D:\\x\\") + c130 + ".trc", 4, nullptr, true,
       P("D:\\x\\") + c130 + P("\\")},
      {P("D:\\x\\GR001000.trc"), 2, t250.c_str(), false, ""},
  };
  for (const auto& c : cases) {
    Derived got = Derive(c.source, c.mode, c.first);
    EXPECT_EQ(got.ok, c.ok) << c.source.size() << "-byte source, mode "
                            << c.mode;
    EXPECT_EQ(got.text, c.expected) << c.source.size() << "-byte source, mode "
                                    << c.mode;
  }
}

TEST(ParseFilePath, InvalidModeIsLoggedAndAnsweredAsMode5) {
  test::ScratchDirectory dir;
  const std::string source = dir / "GR001000.trc";
  const std::string log = dir / "LogonError.txt";
  for (int mode = 1; mode <= 6; ++mode) Derive(source, mode, "1", "S");
  EXPECT_FALSE(test::Exists(log)) << "a valid mode logged something";

  const int invalid[] = {0, 7, -1, INT_MIN};
  std::vector<std::string> expected;
  for (int mode : invalid) {
    Derived got = Derive(source, mode, "1", "S");
    EXPECT_TRUE(got.ok) << mode;
    EXPECT_EQ(got.text, dir.path() + test::Separator()) << mode;
    char message[kPathBufferSize];
    std::snprintf(message, sizeof message, trlog::messages::kInvalidPathMode,
                  mode);
    expected.push_back(message);
  }
  std::vector<std::string> logged = test::LogMessages(test::ReadFile(log));
  EXPECT_EQ(logged, expected);
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_NE(logged[1].find("ParseFilePath(mode:7)"), std::string::npos);
  EXPECT_NE(logged[2].find("ParseFilePath(mode:-1)"), std::string::npos);
  EXPECT_NE(logged[3].find("ParseFilePath(mode:-2147483648)"),
            std::string::npos);
}

using GbkCodePage = test::GbkCodePage;

// GBK characters whose trail byte is '\\' and '|'.
const std::string kTrail5C = "\x95\x5C";  // U+661E
const std::string kTrail7C = "\x95\x7C";  // U+6650

TEST_F(GbkCodePage, TrailByte5CIsNeverASeparator) {
  const std::string sep(1, test::Separator());
  const std::string dir = JoinParts({"D:", "REC" + kTrail5C});
  const std::string base = "GR" + kTrail5C;
  const std::string source = JoinParts({dir, base + ".trc"});
  const std::string tail = JoinParts({"D:", "A", kTrail5C});
  const std::string before = JoinParts({"D:", kTrail5C, "f.trc"});
  const struct {
    std::string source;
    int mode;
    std::string expected;
  } cases[] = {
      {source, 1, source},
      {source, 2, JoinParts({dir, base, base + "_1.trc"})},
      {source, 4, JoinParts({dir, base}) + sep},
      {source, 5, dir + sep},
      {source, 6, JoinParts({dir, base, base + ".trc"})},
      // The character ends the name, which has no extension.
      {tail, 1, tail},
      {tail, 4, tail + sep},
      {tail, 5, JoinParts({"D:", "A"}) + sep},
      // The character ends a directory, right before a real separator.
      {before, 5, JoinParts({"D:", kTrail5C}) + sep},
      {before, 6, JoinParts({"D:", kTrail5C, "f", "f.trc"})},
  };
  for (const auto& c : cases) {
    Derived got = Derive(c.source, c.mode, "1", nullptr);
    EXPECT_TRUE(got.ok) << c.source << " mode " << c.mode;
    EXPECT_EQ(got.text, c.expected) << c.source << " mode " << c.mode;
  }
}

struct TagNameCase {
  std::string first;
  std::string second;
  std::string first_name;
  std::string second_name;
};

void ExpectTagNames(const std::vector<TagNameCase>& cases) {
  const std::string source = P("D:\\REC\\GR001000.TRC");
  const std::string prefix = P("D:\\REC\\GR001000\\GR001000_");
  for (const TagNameCase& c : cases) {
    Derived tag = Derive(source, 2, c.first.c_str(), nullptr);
    EXPECT_TRUE(tag.ok) << c.first;
    EXPECT_EQ(tag.text, prefix + c.first_name + ".trc") << c.first;
    Derived both = Derive(source, 3, c.first.c_str(), c.second.c_str());
    EXPECT_TRUE(both.ok) << c.first;
    EXPECT_EQ(both.text,
              prefix + c.first_name + "_" + c.second_name + ".trc")
        << c.first << " / " << c.second;
  }
}

TEST(ParseFilePath, UnsafeTagBytesBecomeUnderscores) {
  ExpectTagNames({
      // Well-formed tags and directions stay.
      {"1", "S", "1", "S"},
      {"A", "R", "A", "R"},
      {"12", "S", "12", "S"},
      {"", "", "", ""},
      {"a b.c", "~", "a b.c", "~"},
      // Bytes Windows forbids in a name.
      {"a:b", "S", "a_b", "S"},
      {"\\", "/", "_", "_"},
      {"*?\"", "<>|", "___", "___"},
      {"\x01\x1F", "\t", "__", "_"},
      {"../x", "..\\y", ".._x", ".._y"},
  });
}

TEST_F(GbkCodePage, TrailBytesOfTagCharactersStay) {
  ExpectTagNames({
      {kTrail5C, kTrail7C, kTrail5C, kTrail7C},
      {"a" + kTrail7C + "|", kTrail5C + "\\", "a" + kTrail7C + "_",
       kTrail5C + "_"},
  });
}

}  // namespace
