// The recording format as pure functions: scrambling, the header line and
// record heads.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "format/header_line.h"
#include "format/record_format.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

using trlog::kKeyByte;
using trlog::kPathBufferSize;
using trlog::platform::CalendarTime;

std::string AllByteValues() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// ---- ScrambleBuffer --------------------------------------------------------

TEST(ScrambleBuffer, CountOfZeroOrLessChangesNothing) {
  for (std::int32_t count : {0, -1, -256, INT_MIN}) {
    std::string bytes = AllByteValues();
    trlog::ScrambleBuffer(&bytes[0], count);
    EXPECT_EQ(bytes, AllByteValues()) << "count " << count;
  }
}

TEST(ScrambleBuffer, XorsExactlyTheFirstCountBytes) {
  // Counts that end within and between the blocks of words and the words
  // the XOR takes at a time.
  for (std::int32_t count : {1, 7, 8, 9, 31, 32, 33, 41, 100, 255}) {
    std::string bytes = AllByteValues();
    trlog::ScrambleBuffer(&bytes[0], count);
    const std::string original = AllByteValues();
    const std::size_t n = static_cast<std::size_t>(count);
    EXPECT_EQ(bytes.substr(0, n), test::Xor(original.substr(0, n), kKeyByte))
        << "count " << count;
    EXPECT_EQ(bytes.substr(n), original.substr(n)) << "count " << count;
  }
}

TEST(ScrambleBuffer, TwiceRestoresEveryByteValue) {
  std::string bytes = AllByteValues();
  trlog::ScrambleBuffer(&bytes[0], 256);
  EXPECT_NE(bytes, AllByteValues());
  trlog::ScrambleBuffer(&bytes[0], 256);
  EXPECT_EQ(bytes, AllByteValues());
}

// ---- FormatHeaderLine --------------------------------------------------------

std::string HeaderLine(const CalendarTime& time, const char* version,
                       int flag, int* length = nullptr) {
  char buffer[kPathBufferSize];
  std::memset(buffer, 'x', sizeof buffer);
  int result = trlog::FormatHeaderLine(buffer, time, version, flag,
                                       trlog::platform::CharacterLength);
  if (length) *length = result;
  EXPECT_EQ(static_cast<int>(std::strlen(buffer)), result);
  // Filled with zeros behind the line.
  for (std::size_t i = std::strlen(buffer); i < sizeof buffer; ++i) {
    EXPECT_EQ(buffer[i], '\0') << "byte " << i;
  }
  return std::string(buffer);
}

TEST(HeaderLine, ExactBytes) {
  struct Case {
    CalendarTime time;
    const char* version;
    int flag;
    const char* line;
  };
  const Case cases[] = {
      {{2024, 1, 1, 7, 30, 15}, "V2.1", 0,
       "TIME=2024-01-01 07:30:15|TRVERSION=V2.1|ENCRYPT=0\n\n"},
      {{2000, 2, 9, 3, 4, 5}, "x y", 1,
       "TIME=2000-02-09 03:04:05|TRVERSION=x y|ENCRYPT=1\n\n"},
      {{2023, 12, 31, 23, 59, 59}, "unknow", 5,
       "TIME=2023-12-31 23:59:59|TRVERSION=unknow|ENCRYPT=5\n\n"},
      {{2024, 5, 10, 0, 0, 0}, "", 0,
       "TIME=2024-05-10 00:00:00|TRVERSION=|ENCRYPT=0\n\n"},
      {{2024, 5, 10, 0, 0, 0}, "v", -12,
       "TIME=2024-05-10 00:00:00|TRVERSION=v|ENCRYPT=-12\n\n"},
      {{2024, 5, 10, 0, 0, 0}, "v", INT_MIN,
       "TIME=2024-05-10 00:00:00|TRVERSION=v|ENCRYPT=-2147483648\n\n"},
  };
  for (const Case& c : cases) {
    int length = 0;
    EXPECT_EQ(HeaderLine(c.time, c.version, c.flag, &length), c.line);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.line)));
  }
}

TEST(HeaderLine, DefaultVersionWithOneDigitFlagIs53Bytes) {
  int length = 0;
  HeaderLine({2024, 2, 29, 2, 0, 0}, trlog::kDefaultVersion, 0, &length);
  EXPECT_EQ(length, 53);
  EXPECT_STREQ(trlog::kDefaultVersion, "unknow");
}

// Readers find the line's end only within its first 100 bytes: a longer
// version text is cut to what fits.
TEST(HeaderLine, OverLongVersionIsCutSoTheLineEndsWhole) {
  const CalendarTime time{2024, 1, 1, 7, 30, 15};
  const std::string prefix = "TIME=2024-01-01 07:30:15|TRVERSION=";
  struct Case {
    std::size_t version_length;
    int flag;
    std::size_t kept;  // bytes of the version text in the line
  };
  const Case cases[] = {
      {53, 1, 53},          // exactly fits: 100 bytes, uncut
      {54, 1, 53},          // one byte too many
      {300, 5, 53},
      {259, INT_MIN, 43},   // an 11-byte flag leaves less room
      {1000, 0, 53},
  };
  for (const Case& c : cases) {
    std::string version(c.version_length, 'v');
    version.back() = 'Z';  // the cut must drop the end of the text
    int length = 0;
    const std::string line = HeaderLine(time, version.c_str(), c.flag, &length);
    const std::string ending = "|ENCRYPT=" + std::to_string(c.flag) + "\n\n";
    EXPECT_EQ(line, prefix + version.substr(0, c.kept) + ending)
        << "version of " << c.version_length << " bytes";
    EXPECT_LE(length, 100);
  }
}

// ---- FormatRecordHead ------------------------------------------------------

TEST(RecordHead, ExactBytesAndLength) {
  struct Case {
    const char* tag;
    const char* direction;
    int length, minute, second;
    std::string head;
  };
  const Case cases[] = {
      {"1", "S", 3, 5, 9, test::Bytes("\xFE\xFF" "1S-3-05:09\n")},
      {"", "R", 0, 59, 0, test::Bytes("\xFE\xFF" "R-0-59:00\n")},
      {"12", "S", -5, 0, 1, test::Bytes("\xFE\xFF" "12S--5-00:01\n")},
      {"ABC", "R", 99999, 10, 59, test::Bytes("\xFE\xFF" "ABCR-99999-10:59\n")},
      {"1", "S", INT_MIN, 1, 2, test::Bytes("\xFE\xFF" "1S--2147483648-01:02\n")},
  };
  for (const Case& c : cases) {
    char buffer[kPathBufferSize];
    int length = trlog::FormatRecordHead(buffer, c.tag, c.direction, c.length,
                                         c.minute, c.second);
    EXPECT_EQ(length, static_cast<int>(c.head.size())) << c.head;
    EXPECT_EQ(std::string(buffer, c.head.size()), c.head);
    EXPECT_EQ(buffer[c.head.size()], '\0');
  }
}

// The head is formed by hand for short texts and times in range, by the
// general formatter otherwise: both give printf's bytes.
TEST(RecordHead, MatchesPrintfOnBothSidesOfTheShortForm) {
  const std::string long_tag(199, 't');
  const struct {
    std::string tag, direction;
    int length, minute, second;
  } cases[] = {
      {"1", "S", 7, 0, 7},          {"", "R", 10, 99, 99},
      {"1", "S", 7, 100, 5},        {"1", "S", 7, -1, -12},
      {long_tag, "S", 42, 1, 2},    {long_tag + "u", "R", 42, 1, 2},
      {long_tag + "uv", "R", -42, 1, 2},
      {"AB", "S", INT_MAX, 9, 10},
  };
  for (const auto& c : cases) {
    char expected[kPathBufferSize];
    std::snprintf(expected, sizeof expected, "\xFE\xFF%s%s-%d-%02d:%02d\n",
                  c.tag.c_str(), c.direction.c_str(), c.length, c.minute,
                  c.second);
    char buffer[kPathBufferSize];
    int length = trlog::FormatRecordHead(buffer, c.tag.c_str(),
                                         c.direction.c_str(), c.length,
                                         c.minute, c.second);
    EXPECT_EQ(std::string(buffer, length), std::string(expected))
        << c.tag.size() << " " << c.minute << " " << c.second;
  }
}

TEST(RecordHead, TooLongHeadReportsItsWholeLengthAndStaysInItsBuffer) {
  // Marker 2 + tag + "S-3-" 4 + "mm:ss" 5 + line feed 1.
  for (std::size_t tag_length : {247u, 248u, 300u}) {
    const std::string tag(tag_length, 't');
    char buffer[kPathBufferSize + 8];
    std::memset(buffer, 'x', sizeof buffer);
    int length = trlog::FormatRecordHead(
        *reinterpret_cast<char(*)[kPathBufferSize]>(buffer), tag.c_str(), "S",
        3, 1, 2);
    EXPECT_EQ(length, static_cast<int>(tag_length + 12));
    EXPECT_LE(std::strlen(buffer), 259u);
    for (std::size_t i = kPathBufferSize; i < sizeof buffer; ++i) {
      EXPECT_EQ(buffer[i], 'x') << "written past the buffer at " << i;
    }
  }
}

}  // namespace
