// Reading on past damage: after a head they cannot read, list, info, cat
// and the exports go on at the next record whose head and length they can
// read, and say what they passed over; trc split stops where the library
// does and says that the readers see further.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/record_format.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

// Ten records "r0".."r9" of tag 1 (17 bytes each from offset 54); the head
// of the fourth, at 105, has two zeroed bytes in its length text, and the
// data of the sixth holds a head that is no record (its length lands on
// nothing).
struct Damaged {
  std::string records;
  std::string data;  // of the records the readers can take
};

Damaged Make() {
  Damaged made;
  for (int i = 0; i < 10; ++i) {
    std::string data = "r" + std::to_string(i);
    if (i == 5) data = "\xFE\xFF" "1R-9-05:07\nx";
    std::string record = RecordBytes("1", "R", data);
    if (i == 3) {
      record[6] = '\0';  // the length text
      record[7] = '\0';
    } else {
      made.data += data;
    }
    made.records += record;
  }
  return made;
}

TEST(Resync, ReadersGoOnAtTheNextRecordAndReportWhatTheyPassedOver) {
  const Damaged made = Make();
  for (bool scrambled : {false, true}) {
    SCOPED_TRACE(scrambled);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, HeaderLine(scrambled ? "ENCRYPT=1" : "ENCRYPT=0") +
                              (scrambled ? tool::Scrambled(made.records)
                                         : made.records));
    const tool::Run list = tool::RunTrc({"list", path});
    EXPECT_EQ(list.status, 1) << list.err;
    const std::vector<std::string> lines = tool::Lines(list.out);
    ASSERT_EQ(lines.size(), 10u) << list.out;
    EXPECT_EQ(lines[3],
              "       105  -    -      -  -  unreadable head: 17 bytes passed "
              "over to the next record");
    EXPECT_EQ(lines[4].substr(0, 10), "       122");
    const std::vector<std::string> json =
        tool::Lines(tool::RunTrc({"list", path, "--json"}).out);
    ASSERT_EQ(json.size(), 10u);
    EXPECT_NE(json[3].find(R"("damage": ["unreadable_head"], "skipped": 17)"),
              std::string::npos)
        << json[3];

    const tool::Run cat = tool::RunTrc({"cat", path});
    EXPECT_EQ(cat.status, 1);
    EXPECT_EQ(cat.out, made.data);

    const tool::Run info = tool::RunTrc({"info", path});
    EXPECT_NE(info.out.find("  records:    9 records"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("  damage:     1 damaged place"), std::string::npos);

    const std::vector<std::string> cast = tool::Lines(
        tool::RunTrc({"export", path, "--format", "asciicast"}).out);
    EXPECT_EQ(cast.size(), 10u);  // the header and nine events
  }
}

TEST(Resync, AMarkerInsideDataIsNoRecordAndTheFileMayEndAfterTheNext) {
  struct Case {
    const char* name;
    std::string records;
    std::vector<std::string> offsets;  // of list's lines
  };
  // The record at 54, 17 bytes, has its direction and the dash after it
  // zeroed; a marker after it begins a head whose length lands on no
  // trailer.
  const char kBad[] = "\xFE\xFF" "1\0\0" "2-05:07\nab\n\n";
  const std::string bad(kBad, sizeof kBad - 1);
  const Case cases[] = {
      {"the last record ends the file", bad + RecordBytes("1", "R", "cd"),
       {"54", "71"}},
      {"a marker in data is passed by",
       bad + "zz\xFE\xFF" "1R-1-05:07\nqq" + RecordBytes("1", "R", "cd"),
       {"54", "88"}},
      {"no record after the head", bad + "tail", {"54"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, HeaderLine() + c.records);
    const tool::Run list = tool::RunTrc({"list", path});
    const std::vector<std::string> lines = tool::Lines(list.out);
    ASSERT_EQ(lines.size(), c.offsets.size()) << list.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(0, 10),
                std::string(10 - c.offsets[i].size(), ' ') + c.offsets[i]);
    }
  }
}

TEST(Resync, SplitStopsAsTheLibraryDoesAndSaysTheReadersSeeFurther) {
  const Damaged made = Make();
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine() + made.records);
  const tool::Run split = tool::RunTrc({"split", path, "--mode", "stream"});
  EXPECT_EQ(split.status, 1) << split.err;
  EXPECT_NE(split.out.find("The split stopped at the unreadable head at "
                           "offset 105, as the library does; trc list, cat, "
                           "info, play, screen and export read on past it: 6 "
                           "more records, 17 bytes passed over"),
            std::string::npos)
      << split.out;
  // The library's output: the three records before the head.
  EXPECT_EQ(test::ReadFile(scratch / "GR000000" + std::string(1, test::Separator()) +
                           "GR000000_1_R.trc"),
            HeaderLine() + "r0r1r2");
}

TEST(Resync, ARecordingOfTheLibraryReadsOnPastAZeroedHead) {
  std::vector<tool::Data> records;
  for (int i = 0; i < 6; ++i) records.push_back({"1", "R", "line " + std::to_string(i) + "\r\n"});
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    std::string time;
    std::string bytes = tool::RecordWithLibrary(records, flag, &time);
    // The third record's direction and the dash after it (header 56 bytes, records of 23).
    const std::size_t third = 56 + 2 * 23;
    bytes[third + 3] = bytes[third + 4] =
        static_cast<char>(flag == 1 ? trlog::kKeyByte : 0);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, bytes);
    const tool::Run cat = tool::RunTrc({"cat", path});
    EXPECT_EQ(cat.status, 1);
    EXPECT_EQ(cat.out, "line 0\r\nline 1\r\nline 3\r\nline 4\r\nline 5\r\n");
  }
}

}  // namespace
