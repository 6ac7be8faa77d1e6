// trc info: what a summary says of a recording, sound or damaged, plain or
// scrambled, and the exit status over several files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

TEST(TrcInfo, SummarisesEachRecording) {
  test::ScratchDirectory scratch;
  const std::string sound = scratch / "GR000000.trc";
  test::WriteFile(sound, HeaderLine("ENCRYPT=1") +
                             tool::Scrambled(RecordBytes("1", "R", "$ ", "59:58") +
                                             RecordBytes("1", "S", "ls\r", "00:30") +
                                             RecordBytes("2", "R", "abcd", "01:10") +
                                             RecordBytes("1", "R", "x", "01:12")));
  const std::string damaged = scratch / "GR001000.trc";
  test::WriteFile(damaged, "TRVERSION=x\n\n" + RecordBytes("", "R", "ab") +
                               RecordBytes("1", "R", "abcdef", "05:07", "3"));
  tool::Run run = tool::RunTrc({"info", sound, damaged});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(tool::Lines(run.out),
            (std::vector<std::string>{
                sound,
                "  kind:       recording, scrambled (ENCRYPT=1)",
                "  started:    2024-03-01 07:59:58 (UTC+8)",
                "  runs for:   1 min 14 s, from the first record to the last",
                "  records:    4 records, 10 bytes of data",
                "    tag 1      R  2 records, 3 bytes",
                "    tag 1      S  1 record, 3 bytes",
                "    tag 2      R  1 record, 4 bytes",
                "  terminal:   not recorded",
                "  damage:     none",
                "",
                damaged,
                "  kind:       recording, no ENCRYPT= flag (read as "
                "unscrambled)",
                "  started:    unknown (no TIME= in the header line)",
                "  runs for:   0 s, from the first record to the last",
                "  records:    2 records, 8 bytes of data",
                "    tag (none) R  1 record, 2 bytes",
                "    tag 1      R  1 record, 6 bytes",
                "  terminal:   not recorded",
                "  damage:     1 damaged place (see trc list " + damaged + ")",
            }));

  tool::Run with_missing = tool::RunTrc({"info", sound, scratch / "none.trc"});
  EXPECT_EQ(with_missing.status, 2);
  EXPECT_EQ(tool::Lines(with_missing.err).size(), 1u) << with_missing.err;
  EXPECT_EQ(tool::RunTrc({"info"}).status, 2);
}

// The terminal that trc record stored beside the session: its size at the
// start, its resizes and its encoding; the facts records are no session data.
TEST(TrcInfo, SaysTheRecordedTerminal) {
  auto facts = [](const std::string& line, const char* time) {
    return RecordBytes("~TF", "R", line + "\n", time);
  };
  struct Case {
    const char* name;
    std::string facts_before;
    std::string facts_after;
    const char* terminal;
  };
  const Case cases[] = {
      {"size and encoding",
       facts("TRC-SESSION columns=100 rows=30 encoding=UTF-8 tag=1", "00:00"),
       "", "100x30 at the start, encoding UTF-8"},
      {"resized twice",
       facts("TRC-SESSION columns=100 rows=30 encoding=GBK tag=1", "00:00"),
       facts("TRC-SESSION columns=90 rows=24 tag=1", "00:01") +
           facts("TRC-SESSION columns=72 rows=20 tag=1", "00:02"),
       "100x30 at the start, 2 resizes (last 72x20), encoding GBK"},
      {"no terminal, only the encoding",
       facts("TRC-SESSION encoding=UTF-8 tag=1", "00:00"), "",
       "encoding UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, HeaderLine() + c.facts_before +
                              RecordBytes("1", "R", "hello", "00:00") +
                              c.facts_after);
    tool::Run run = tool::RunTrc({"info", path});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = tool::Lines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "    tag 1      R  1 record, 5 bytes"),
              lines.end())
        << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("  terminal:   ") + c.terminal),
              lines.end())
        << run.out;
    EXPECT_EQ(run.out.find("~TF"), std::string::npos) << run.out;
  }
}

}  // namespace
