// The readers read on past a record whose length runs past the end of the
// file, at the next record they can take, and pass over the first marker
// of a doubled one: list, cat, info, screen and the text export recover
// every intact record and report the damage with its size, plain and
// scrambled. trc split still writes what TrSplitFile writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "read/recording_reader.h"
#include "read_on_cases.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::ReadOnCase;
using tool::ReadOnEntry;

std::string Padded(const std::string& text, std::size_t width, bool left) {
  if (text.size() >= width) return text;
  const std::string blanks(width - text.size(), ' ');
  return left ? text + blanks : blanks + text;
}

// list's line of an entry up to its time (a record's) or its end.
std::string ListedStart(const ReadOnEntry& entry) {
  std::string line = Padded(std::to_string(entry.offset), 10, false) + "  ";
  if (!entry.has_record) return line + "-    -      -  -  " + entry.damage;
  const std::string tag = !entry.listed_tag.empty() ? entry.listed_tag
                          : entry.tag.empty()        ? "-"
                                                     : entry.tag;
  return line + Padded(tag, 3, true) + "  " +
         entry.direction + "  " +
         Padded(std::to_string(entry.length), 5, false) + "  ";
}

class ReadOn : public ::testing::TestWithParam<bool> {
 protected:
  // Writes the case as a recording, scrambled as the parameter says.
  std::string Write(const ReadOnCase& c) {
    const bool scrambled = GetParam();
    const std::string path = scratch_ / "GR000000.trc";
    test::WriteFile(path,
                    HeaderLine(scrambled ? "ENCRYPT=1" : "ENCRYPT=0") +
                        (scrambled ? tool::Scrambled(c.records) : c.records));
    return path;
  }

  test::ScratchDirectory scratch_;
};

TEST_P(ReadOn, ListShowsEveryRecordAndTheDamageWithItsSize) {
  for (const ReadOnCase& c : tool::ReadOnCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c);
    const tool::Run list = tool::RunTrc({"list", path});
    EXPECT_EQ(list.status, 1) << list.err;
    const std::vector<std::string> lines = tool::Lines(list.out);
    ASSERT_EQ(lines.size(), c.entries.size()) << list.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const ReadOnEntry& entry = c.entries[i];
      const std::string start = ListedStart(entry);
      EXPECT_EQ(lines[i].substr(0, start.size()), start);
      if (entry.has_record) {
        // The time, then the damage.
        EXPECT_EQ(lines[i].substr(start.size() + 8),
                  entry.damage.empty() ? "" : "  " + entry.damage);
      } else {
        EXPECT_EQ(lines[i], start);
      }
    }

    const tool::Run json = tool::RunTrc({"list", path, "--json"});
    const std::vector<std::string> objects = tool::Lines(json.out);
    ASSERT_EQ(objects.size(), c.entries.size()) << json.out;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const ReadOnEntry& entry = c.entries[i];
      EXPECT_NE(objects[i].find("\"offset\": " + std::to_string(entry.offset)),
                std::string::npos)
          << objects[i];
      const std::string kinds = entry.json_damage.empty()
                                    ? "\"damage\": []"
                                    : "\"damage\": [\"" + entry.json_damage +
                                          "\"]";
      EXPECT_NE(objects[i].find(kinds), std::string::npos) << objects[i];
      EXPECT_EQ(objects[i].find("\"skipped\": " + std::to_string(entry.skipped) +
                                "}") != std::string::npos,
                entry.skipped > 0)
          << objects[i];
      if (entry.skipped == 0) {
        EXPECT_EQ(objects[i].find("\"skipped\""), std::string::npos);
      }
    }
  }
}

TEST_P(ReadOn, CatAndInfoHaveEveryIntactRecordAndNoneOfTheDamage) {
  for (const ReadOnCase& c : tool::ReadOnCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c);
    std::string data;
    for (const ReadOnEntry& entry : c.entries) data += entry.data;
    const tool::Run cat = tool::RunTrc({"cat", path});
    EXPECT_EQ(cat.status, 1);
    EXPECT_TRUE(cat.out == data) << cat.out.size() << " bytes, not "
                                 << data.size();

    const tool::Run info = tool::RunTrc({"info", path});
    EXPECT_EQ(info.status, 1);
    const long records = c.Records();
    EXPECT_NE(info.out.find("  records:    " + std::to_string(records) +
                            (records == 1 ? " record, " : " records, ") +
                            std::to_string(data.size()) + " bytes of data\n"),
              std::string::npos)
        << info.out;
    const long damaged = c.Damaged();
    EXPECT_NE(info.out.find("  damage:     " + std::to_string(damaged) +
                            (damaged == 1 ? " damaged place " : " damaged places ")),
              std::string::npos)
        << info.out;
  }
}

#ifndef _WIN32
TEST_P(ReadOn, TheScreenAndTheTranscriptShowEveryIntactLine) {
  for (const ReadOnCase& c : tool::ReadOnCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c);
    const std::vector<std::string> shown = c.ShownLines();
    const tool::Run screen = tool::RunTrc({"screen", path, "--tag", "1"});
    EXPECT_EQ(screen.status, 1) << screen.err;
    std::vector<std::string> rows = tool::Lines(screen.out);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    EXPECT_EQ(rows, shown) << screen.out;

    const tool::Run text =
        tool::RunTrc({"export", path, "--format", "text", "--tag", "1"});
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_EQ(tool::Lines(text.out), shown) << text.out;
    EXPECT_EQ(text.out.find(tool::kHiddenText), std::string::npos);
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(PlainAndScrambled, ReadOn, ::testing::Bool());

// Each recording's split report says where the library stopped and what the
// readers see past it: the records after it and every byte passed over.
TEST(ReadOnSplit, ReportsWhatTheReadersSeePastEachStop) {
  for (const ReadOnCase& c : tool::ReadOnCases()) {
    SCOPED_TRACE(c.name);
    std::string said;
    long long records = 0;
    std::int64_t passed_over = 0;
    for (const ReadOnEntry& entry : c.entries) {
      if (said.empty()) {
        if (entry.skipped == 0 || entry.json_damage == "doubled_marker") continue;
        said = "The split stopped at " +
               std::string(entry.json_damage == "unreadable_head"
                               ? "the unreadable head"
                               : "the length past the end of the file") +
               " at offset " + std::to_string(entry.offset) +
               ", as the library does; trc list, cat, info, play, screen and "
               "export read on past it: ";
      }
      records += entry.has_record;
      passed_over += entry.skipped;
    }
    if (!said.empty()) {
      said += std::to_string(records) + (records == 1 ? " more record, " : " more records, ") +
              std::to_string(passed_over) + " bytes passed over (trc list shows where)\n";
    }
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, HeaderLine() + c.records);
    const tool::Run split = tool::RunTrc({"split", path, "--mode", "stream"});
    // The library logs no doubled marker: it reads it into a tag, whose
    // output a name on Windows cannot hold (trc says so: status 2).
    bool logged = false;
    bool doubled = false;
    for (const ReadOnEntry& entry : c.entries) {
      if (entry.json_damage == "doubled_marker") {
        doubled = true;
      } else if (!entry.json_damage.empty()) {
        logged = true;
      }
    }
#ifdef _WIN32
    EXPECT_EQ(split.status, doubled ? 2 : logged ? 1 : 0) << split.err;
#else
    EXPECT_EQ(split.status, logged ? 1 : 0) << split.err;
#endif
    const std::size_t at = split.out.find("The split stopped");
    if (said.empty()) {
      EXPECT_EQ(at, std::string::npos) << split.out;
    } else {
      ASSERT_NE(at, std::string::npos) << split.out;
      EXPECT_EQ(split.out.substr(at, said.size()), said);
    }
  }
}

// Far into a recording, past where the split last asked whether to stop.
TEST(ReadOnSplit, SaysWhatTheReadersSeePastAStopFarIntoTheRecording) {
  std::string records;
  for (int i = 0; i < 1000; ++i) records += tool::RecordBytes("1", "R", "line\r\n");
  const std::size_t stop = HeaderLine().size() + records.size();
  records += tool::RecordBytes("1", "R", "hidden", "05:07", "99999");
  for (int i = 0; i < 3; ++i) records += tool::RecordBytes("2", "S", "after");
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine() + records);
  const tool::Run split = tool::RunTrc({"split", path, "--mode", "stream"});
  EXPECT_EQ(split.status, 1) << split.err;
  EXPECT_NE(split.out.find("The split stopped at the length past the end of "
                           "the file at offset " + std::to_string(stop) +
                           ", as the library does; trc list, cat, info, play, "
                           "screen and export read on past it: 3 more "
                           "records, 25 bytes passed over"),
            std::string::npos)
      << split.out;
}

#ifndef _WIN32
// A doubled marker's record goes where the library puts it, under a tag
// that begins with the second marker; split again, it is found there. (A
// name on Windows cannot hold the marker's bytes.)
TEST(ReadOnSplit, FindsTheOutputOfADoubledMarkerBeforeItSplitsAgain) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine() + "\xFE\xFF" +
                            tool::RecordBytes("2", "R", "q"));
  const std::string directory = scratch / "GR000000";
  EXPECT_EQ(tool::RunTrc({"split", path, "--mode", "stream"}).status, 0);
  const std::map<std::string, std::string> one =
      test::ReadDirectoryFiles(directory);
  const std::map<std::string, std::string> expected = {
      {"GR000000_\xFE\xFF" "2_R.trc", HeaderLine() + "q"}};
  EXPECT_EQ(one, expected);
  const tool::Run again = tool::RunTrc({"split", path, "--mode", "stream"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("exists from an earlier split"), std::string::npos)
      << again.err;
  EXPECT_EQ(test::ReadDirectoryFiles(directory), one);
  EXPECT_EQ(
      tool::RunTrc({"split", path, "--mode", "stream", "--replace"}).status, 0);
  EXPECT_EQ(test::ReadDirectoryFiles(directory), one);
}
#endif

// The data a scan keeps of one tag is kept by the tag the readers read,
// after a doubled marker's first pair.
TEST(ReadOnScan, KeepsTheDataOfTheTagReadAfterADoubledMarker) {
  class Gatherer : public trc::EntryHandler {
   public:
    bool HandleEntry(const trc::RecordEntry& entry) override {
      if (entry.has_record) data += entry.tag + "=" + entry.data + ";";
      return true;
    }
    std::string data;
  };
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine() + tool::RecordBytes("2", "R", "a") +
                            "\xFE\xFF" + tool::RecordBytes("1", "R", "b") +
                            tool::RecordBytes("1", "R", "c"));
  trc::Recording recording;
  ASSERT_EQ(recording.Open(path), trc::OpenResult::kOpened);
  trc::ScanOptions options;
  options.keep_data = false;
  options.keep_tag = "1";
  Gatherer gatherer;
  recording.Scan(recording.records_start(), options, &gatherer);
  EXPECT_EQ(gatherer.data, "2=;1=b;1=c;");
}

// list's help names every kind of damage its JSON gives.
TEST(ReadOnList, TheHelpNamesEveryKindOfDamage) {
  const std::string help = tool::RunTrc({"list", "--help"}).out;
  for (const ReadOnCase& c : tool::ReadOnCases()) {
    for (const ReadOnEntry& entry : c.entries) {
      if (entry.json_damage.empty()) continue;
      EXPECT_NE(help.find(entry.json_damage), std::string::npos)
          << entry.json_damage;
      const std::string kind = entry.damage.substr(0, entry.damage.find(':'));
      EXPECT_NE(help.find("\n  " + kind), std::string::npos) << kind;
    }
  }
}

#ifndef _WIN32
// A recording still being recorded may end in a record still being written:
// cat -f trusts a length past the end until the file passes it, and then
// the library's own repair of the wrong length gives the record its data.
TEST(ReadOnFollow, AFollowedRecordingTrustsALengthPastItsEndUntilItPasses) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  auto line = [](int i) {
    return tool::RecordBytes("1", "R", "line " + std::to_string(i) + "\r\n");
  };
  // The length lands inside the ninth record appended after it.
  test::WriteFile(path, HeaderLine() + line(0) +
                            tool::RecordBytes("1", "R", "hidden", "05:07",
                                              "200") +
                            line(1));
  tool::BackgroundTrc follower({"cat", path, "--follow", "--follow-for", "60"});
  ASSERT_TRUE(follower.WaitForOutput(8, 10)) << follower.Errors();
  std::string appended;
  for (int i = 2; i <= 10; ++i) appended += line(i);
  std::FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_NE(file, nullptr);
  std::fwrite(appended.data(), 1, appended.size(), file);
  std::fclose(file);
  std::string expected = "line 0\r\nhidden";
  for (int i = 1; i <= 10; ++i) expected += "line " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(follower.WaitForOutput(expected.size(), 20)) << follower.Output();
  EXPECT_EQ(follower.Stop(), 1);  // the wrong length is damage
  EXPECT_EQ(follower.Output(), expected);
  // A record still coming is no unreadable head.
  EXPECT_EQ(follower.Errors(), "") << follower.Errors();
}
#endif

// The split writes, as the library does, the records before a length past
// the end.
TEST(ReadOnSplit, WritesTheRecordsBeforeALengthPastTheEnd) {
  for (const ReadOnCase& c : tool::ReadOnCases()) {
    if (c.name != "length past the end in the middle") continue;
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, HeaderLine() + c.records);
    EXPECT_EQ(tool::RunTrc({"split", path, "--mode", "stream"}).status, 1);
    EXPECT_EQ(test::ReadFile(scratch / "GR000000" +
                             std::string(1, test::Separator()) +
                             "GR000000_1_R.trc"),
              HeaderLine() + "line 0\r\nline 1\r\n");
    return;
  }
  FAIL() << "no such case";
}

}  // namespace
