// Version texts that would keep readers from finding the header line's end
// or its flag: line feeds, "ENCRYPT", texts past the 100 bytes readers
// search. The line carries them so that the recording always splits.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "files/messages.h"
#include "format/header_line.h"
#include "format/record_format.h"
#include "platform/platform.h"
#include "support/library_loader.h"
#include "support/test_support.h"

namespace {

using trlog::platform::CalendarTime;

const CalendarTime kTime{2024, 1, 1, 7, 30, 15};
const std::string kPrefix = "TIME=2024-01-01 07:30:15|TRVERSION=";

std::string HeaderLine(const std::string& version, int flag) {
  char buffer[trlog::kPathBufferSize];
  const int length =
      trlog::FormatHeaderLine(buffer, kTime, version.c_str(), flag,
                              trlog::platform::CharacterLength);
  EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
  return buffer;
}

std::string Line(const std::string& version, int flag) {
  return kPrefix + version + "|ENCRYPT=" + std::to_string(flag) + "\n\n";
}

struct Case {
  std::string version;
  int flag;
  std::string written;  // the version text as the line carries it
};

void ExpectLines(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("version \"" + c.version + "\"");
    const std::string line = HeaderLine(c.version, c.flag);
    EXPECT_EQ(line, Line(c.written, c.flag));
    EXPECT_LE(line.size(), 100u);
  }
}

const std::string k53(53, 'v');

TEST(ReadableHeaderLine, LineFeedsAndTheFlagsNameAreDefused) {
  ExpectLines({
      {"V2.1", 0, "V2.1"},
      {k53, 1, k53},  // the longest text that stays as it is
      {"a\nb", 0, "a b"},
      {"x\n\ny", 1, "x  y"},
      {"\n", 0, " "},
      {"ENCRYPT=1", 0, "encrypt=1"},
      {"ENCRYPT =1", 0, "encrypt =1"},
      {"xENCRYPTENCRYPTy", 1, "xencryptencrypty"},
      {"ENCRYPENCRYPT", 0, "ENCRYPencrypt"},
      {"Encrypt ENCRYP", 0, "Encrypt ENCRYP"},
      {"ENCRY\nPT=1", 1, "ENCRY PT=1"},
      // The word found byte by byte, after a lead byte too.
      {"\x81" "ENCRYPT", 0, "\x81" "encrypt"},
  });
}

TEST(ReadableHeaderLine, LongTextsAreCutToTheLinesLimit) {
  ExpectLines({
      {k53 + "w", 1, k53},
      {std::string(300, 'v'), 5, k53},
      {std::string(53, '\n'), 0, std::string(53, ' ')},
      {std::string(49, 'v') + "ENCRYPT", 0, std::string(49, 'v') + "encr"},
      {std::string(100, 'v'), -12, std::string(51, 'v')},
      {std::string(100, 'v'), INT_MIN, std::string(43, 'v')},
  });
}

// The cut falls between characters of the code page (natively the GBK
// locale), never after a lone lead byte.
class ReadableHeaderLineInGbk : public test::GbkCodePage {};

TEST_F(ReadableHeaderLineInGbk, TheCutKeepsWholeCharacters) {
  const std::string ban = "\xB0\xE6";  // one double-byte character
  ExpectLines({
      {std::string(51, 'v') + ban, 1, std::string(51, 'v') + ban},
      {std::string(52, 'v') + ban, 1, std::string(52, 'v')},
      {std::string(52, 'v') + ban + "w", 1, std::string(52, 'v')},
      {"v" + ban + ban + std::string(60, 'w'), 0,
       "v" + ban + ban + std::string(48, 'w')},
      // A line feed between two characters becomes a blank.
      {ban + "\n" + ban, 0, ban + " " + ban},
  });
}

// ---- Through the library ------------------------------------------------------

// Recorded with such a version text, plain and scrambled, a recording splits
// whole: every record in its stream, and no message but the end of file.
TEST(ReadableHeaderLine, RecordingsWithHostileVersionsSplit) {
  const test::LoadedLibrary& lib = test::Library();
  ASSERT_TRUE(lib.loaded()) << "cannot load " << TRLOG_LIBRARY_PATH;
  const std::string versions[] = {
      std::string(54, 'v'), std::string(259, 'v'), "build\n\n7",
      "ENCRYPT=1", "ENCRYPT =0", "\n\nENCRYPT=1\n\n" + std::string(90, 'x'),
  };
  for (const std::string& version : versions) {
    for (int flag : {0, 1}) {
      SCOPED_TRACE("flag " + std::to_string(flag) + ", version \"" + version +
                   "\"");
      test::ScratchDirectory dir;
      lib.EndMonitor(0);
      ASSERT_EQ(lib.SetMonitor(dir.path().c_str(), 0, version.c_str(), flag),
                0);
      lib.RecordData("1", "S", "ls\n", 3);
      lib.RecordData("1", "S", "exit\n", 5);
      lib.EndMonitor(0);
      const std::string source = dir / "GR000000.trc";
      const std::string bytes = test::ReadFile(source);
      const std::size_t end = bytes.find("\n\n");
      ASSERT_NE(end, std::string::npos);
      EXPECT_LE(end + 2, 100u);
      std::vector<char> path(source.begin(), source.end());
      path.push_back('\0');
      EXPECT_EQ(lib.SplitFile(path.data(), 1), 1);
      const std::string stream =
          test::ReadFile(test::Join(dir / "GR000000", "GR000000_1_S.trc"));
      EXPECT_EQ(stream, bytes.substr(0, end + 2) + "ls\nexit\n");
      EXPECT_EQ(test::LogMessages(test::ReadFile(dir / "LogonError.txt")),
                std::vector<std::string>{trlog::messages::kEndOfFileReached});
    }
  }
}

}  // namespace
