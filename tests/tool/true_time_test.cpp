// True times through the built trc: hours counted from minute:second, a
// pause of over an hour weighed against the file's modification time (set
// with touch -d) and the next part's header, plain and scrambled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

#ifndef _WIN32

// Sets the modification time as a person does; the time is UTC+8.
void Touch(const std::string& path, const std::string& utc8) {
  const std::string command =
      "touch -d '" + utc8 + " +0800' '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A session begun at 08:00:00 (UTC+8): two records, a pause of 65 min 05 s
// (which the heads show as 5 min 05 s), two more. Offsets: 54, 71, 88, 105.
std::string PausedRecords() {
  return RecordBytes("1", "R", "ab", "00:00") +
         RecordBytes("1", "R", "cd", "00:01") +
         RecordBytes("1", "R", "ef", "05:06") +
         RecordBytes("1", "R", "gh", "05:07");
}

struct Recorded {
  std::string path;
};

std::string Write(const test::ScratchDirectory& scratch, bool scrambled,
                  const std::string& records, const std::string& name) {
  const std::string path = scratch / name;
  test::WriteFile(path, HeaderLine(scrambled ? "ENCRYPT=1" : "ENCRYPT=0",
                                   "2024-03-01 08:00:00") +
                            (scrambled ? tool::Scrambled(records) : records));
  return path;
}

std::string InfoLine(const std::string& out, const std::string& key) {
  for (const std::string& line : tool::Lines(out)) {
    if (line.compare(0, key.size() + 2, "  " + key) == 0) return line;
  }
  return std::string();
}

TEST(TrueTime, AnHourTheModificationTimeProvesIsPlacedInTheOnePause) {
  for (bool scrambled : {false, true}) {
    SCOPED_TRACE(scrambled);
    test::ScratchDirectory scratch;
    const std::string path =
        Write(scratch, scrambled, PausedRecords(), "GR000000.trc");
    Touch(path, "2024-03-01 09:05:07");
    const tool::Run info = tool::RunTrc({"info", path});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(InfoLine(info.out, "runs for:"),
              "  runs for:   about 1 h 05 min 07 s, from the first record to "
              "the last");
    EXPECT_EQ(InfoLine(info.out, "times:"), "");
    const std::vector<std::string> list =
        tool::Lines(tool::RunTrc({"list", path}).out);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], "        71  1    R      2  08:00:01");
    EXPECT_EQ(list[2], "        88  1    R      2  09:05:06");
    const std::vector<std::string> cast = tool::Lines(
        tool::RunTrc({"export", path, "--format", "asciicast"}).out);
    ASSERT_EQ(cast.size(), 5u);
    EXPECT_EQ(cast[3], R"([3906.0, "o", "ef"])");
  }
}

TEST(TrueTime, WithoutEvidenceTheTimeIsUncertainFromThePause) {
  for (bool scrambled : {false, true}) {
    SCOPED_TRACE(scrambled);
    test::ScratchDirectory scratch;
    // Copied later: the modification time is now, far from 2024.
    const std::string path =
        Write(scratch, scrambled, PausedRecords(), "GR000000.trc");
    const tool::Run info = tool::RunTrc({"info", path});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(InfoLine(info.out, "runs for:"),
              "  runs for:   uncertain: at least 5 min 07 s, from the first "
              "record to the last");
    EXPECT_NE(InfoLine(info.out, "times:")
                  .find("uncertain from offset 88: neither the file's "
                        "modification time nor a next part confirms"),
              std::string::npos)
        << info.out;
    const std::vector<std::string> list =
        tool::Lines(tool::RunTrc({"list", path}).out);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], "        71  1    R      2  08:00:01");
    EXPECT_EQ(list[2], "        88  1    R      2  ??:05:06");
    const std::vector<std::string> json =
        tool::Lines(tool::RunTrc({"list", path, "--json"}).out);
    ASSERT_EQ(json.size(), 4u);
    EXPECT_NE(json[1].find(R"("clock": "2024-03-01 08:00:01", "seconds": 1.000, "certain": true)"),
              std::string::npos)
        << json[1];
    EXPECT_NE(json[2].find(R"("clock": null, "seconds": null, "certain": false)"),
              std::string::npos)
        << json[2];
    // The asciicast marks where its times become the least they can be.
    const std::vector<std::string> cast = tool::Lines(
        tool::RunTrc({"export", path, "--format", "asciicast"}).out);
    ASSERT_EQ(cast.size(), 6u);
    const std::string marker = R"([306.0, "m", "time uncertain from here)";
    EXPECT_EQ(cast[3].compare(0, marker.size(), marker), 0) << cast[3];
    const std::string page =
        tool::RunTrc({"export", path, "--format", "html"}).out;
    EXPECT_NE(page.find("uncertain from offset 88"), std::string::npos);
  }
}

TEST(TrueTime, EvidenceThatDisagreesOrCannotPlaceTheHoursLeavesThemUncertain) {
  struct Case {
    const char* name;
    std::string records;
    const char* modified;
    const char* uncertain_from;  // "" when certain
  };
  const Case cases[] = {
      {"an hour and a half later", PausedRecords(), "2024-03-01 09:35:07",
       "88"},
      {"two pauses for one hour",
       RecordBytes("1", "R", "ab", "00:00") +
           RecordBytes("1", "R", "cd", "02:00") +  // at 71
           RecordBytes("1", "R", "ef", "05:06"),
       "2024-03-01 09:05:06", "71"},
      {"agrees: no hour hidden", PausedRecords(), "2024-03-01 08:05:07", ""},
      // Written days later at the same minute and second: a copy's time,
      // no proof of the hours.
      {"days later", PausedRecords(), "2024-03-06 08:05:07", "88"},
      {"a minute off the hour", PausedRecords(), "2024-03-01 09:06:07", "88"},
      {"short gaps hide nothing", RecordBytes("1", "R", "ab", "00:00") +
                                      RecordBytes("1", "R", "cd", "00:59"),
       "2030-01-01 00:00:00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = Write(scratch, false, c.records, "GR000000.trc");
    Touch(path, c.modified);
    const tool::Run info = tool::RunTrc({"info", path});
    const std::string times = InfoLine(info.out, "times:");
    if (*c.uncertain_from == '\0') {
      EXPECT_EQ(times, "") << info.out;
    } else {
      EXPECT_NE(times.find(std::string("uncertain from offset ") +
                           c.uncertain_from + ":"),
                std::string::npos)
          << info.out;
    }
  }
}

// Each bound of the evidence on both sides, by the last record's time as
// list --json gives it: the modification time within 5 s of an hour's end,
// at most 24 hours, a pause of a minute or more weighed, a next part begun
// from 5 s before the end to within the hour after it.
TEST(TrueTime, TheEvidenceHoldsUpToItsBoundsAndNoFurther) {
  struct Case {
    const char* name;
    std::string records;
    const char* modified;   // UTC+8
    const char* next_part;  // its header's time; "" for none
    const char* last;       // the last record's clock; "" when uncertain
  };
  const std::string short_pause = RecordBytes("1", "R", "ab", "00:00") +
                                  RecordBytes("1", "R", "cd", "00:01") +
                                  RecordBytes("1", "R", "ef", "01:00");
  const std::string minute_pause = RecordBytes("1", "R", "ab", "00:00") +
                                   RecordBytes("1", "R", "cd", "00:01") +
                                   RecordBytes("1", "R", "ef", "01:01");
  const char* kFar = "2030-01-01 00:00:00";
  const Case cases[] = {
      {"modified 5 s before the hour's end", PausedRecords(),
       "2024-03-01 09:05:02", "", "2024-03-01 09:05:07"},
      {"modified 6 s before it", PausedRecords(), "2024-03-01 09:05:01", "",
       ""},
      {"modified 5 s after it", PausedRecords(), "2024-03-01 09:05:12", "",
       "2024-03-01 09:05:07"},
      {"modified 6 s after it", PausedRecords(), "2024-03-01 09:05:13", "",
       ""},
      {"24 hours proved", PausedRecords(), "2024-03-02 08:05:07", "",
       "2024-03-02 08:05:07"},
      {"25 hours are a copy's time", PausedRecords(), "2024-03-02 09:05:07",
       "", ""},
      {"a pause of 59 s is not weighed", short_pause, kFar, "",
       "2024-03-01 08:01:00"},
      {"a pause of 60 s is", minute_pause, kFar, "", ""},
      {"a next part 5 s before the end", PausedRecords(), kFar,
       "2024-03-01 08:05:02", "2024-03-01 08:05:07"},
      {"a next part 6 s before it", PausedRecords(), kFar,
       "2024-03-01 08:05:01", ""},
      {"a next part 59 min 59 s after it", PausedRecords(), kFar,
       "2024-03-01 09:05:06", "2024-03-01 08:05:07"},
      {"a next part an hour after it", PausedRecords(), kFar,
       "2024-03-01 09:05:07", ""},
      // The modification time's hours, unless a next part began within them.
      {"a next part after the hours proved", PausedRecords(),
       "2024-03-01 10:05:07", "2024-03-01 10:35:07", "2024-03-01 10:05:07"},
      {"a next part within the hours proved", PausedRecords(),
       "2024-03-01 10:05:07", "2024-03-01 09:35:07", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = Write(scratch, false, c.records, "GR000000.trc");
    if (*c.next_part != '\0') {
      test::WriteFile(scratch / "GR000001.trc",
                      HeaderLine("ENCRYPT=0", c.next_part));
    }
    Touch(path, c.modified);
    const std::vector<std::string> json =
        tool::Lines(tool::RunTrc({"list", path, "--json"}).out);
    ASSERT_FALSE(json.empty());
    if (*c.last == '\0') {
      EXPECT_NE(json.back().find(R"("certain": false)"), std::string::npos)
          << json.back();
    } else {
      EXPECT_NE(json.back().find(std::string(R"("clock": ")") + c.last +
                                 R"(", )"),
                std::string::npos)
          << json.back();
      EXPECT_NE(json.back().find(R"("certain": true)"), std::string::npos)
          << json.back();
    }
  }
}

TEST(TrueTime, TheNextPartsHeaderConfirmsThatNoHourIsHidden) {
  test::ScratchDirectory scratch;
  const std::string path = Write(scratch, false, PausedRecords(), "GR000003.trc");
  // The ring goes on from part 3 to part 0, begun a minute after the end.
  test::WriteFile(scratch / "GR000000.trc",
                  HeaderLine("ENCRYPT=0", "2024-03-01 08:06:07"));
  const tool::Run info = tool::RunTrc({"info", path});
  EXPECT_EQ(InfoLine(info.out, "runs for:"),
            "  runs for:   about 5 min 07 s, from the first record to the last");
  EXPECT_EQ(InfoLine(info.out, "times:"), "");
  // A next part begun two hours on tells nothing.
  test::WriteFile(scratch / "GR000000.trc",
                  HeaderLine("ENCRYPT=0", "2024-03-01 10:06:07"));
  EXPECT_NE(InfoLine(tool::RunTrc({"info", path}).out, "times:"), "");
}

TEST(TrueTime, HoursAreCountedAcrossTheHourAndMidnight) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine("ENCRYPT=0", "2024-02-29 23:59:58") +
                            RecordBytes("1", "R", "a", "59:59") +
                            RecordBytes("1", "R", "b", "00:02"));
  const std::vector<std::string> json =
      tool::Lines(tool::RunTrc({"list", path, "--json"}).out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_NE(json[1].find(R"("clock": "2024-03-01 00:00:02", "seconds": 4.000)"),
            std::string::npos)
      << json[1];
}

#endif

}  // namespace
