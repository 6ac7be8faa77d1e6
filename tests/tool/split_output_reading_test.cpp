// trc reads what a split writes: a tag file (header line and record lines)
// and a descrambled copy as recordings, and says what a stream file is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"
#include "trlog.h"

namespace {

const std::vector<tool::Data> kRecords = {
    {"1", "S", "ls\r"},
    {"2", "R", "other\r\n"},
    {"1", "R", "ls\r\nnotes\r\n$ "},
    {"1", "R", ""},
};

std::string DataOf(const std::string& tag) {
  std::string data;
  for (const tool::Data& record : kRecords) {
    if (tag.empty() || record.tag == tag) data += record.data;
  }
  return data;
}

TEST(TrcReadsSplitOutputs, TagFilesAndTheCopyReadAsRecordings) {
  std::string time;
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, tool::RecordWithLibrary(kRecords, 1, &time));
  for (int mode = 0; mode < 3; ++mode) {
    std::vector<char> source(path.begin(), path.end());
    source.push_back('\0');
    ASSERT_EQ(TrSplitFile(source.data(), mode), 1);
  }
  const std::string outputs = scratch / "GR000000";
  const struct {
    std::string file;
    std::string tag;  // empty: every record
    std::size_t records;
  } cases[] = {
      {"GR000000_1.trc", "1", 3},
      {"GR000000_2.trc", "2", 1},
      {"GR000000.trc", "", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = test::Join(outputs, c.file);
    tool::Run cat = tool::RunTrc({"cat", file});
    EXPECT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, DataOf(c.tag));
    tool::Run list = tool::RunTrc({"list", file, "--json"});
    EXPECT_EQ(list.status, 0) << list.err;
    const std::vector<std::string> lines = tool::Lines(list.out);
    EXPECT_EQ(lines.size(), c.records) << list.out;
    for (const std::string& line : lines) {
      EXPECT_NE(line.find("\"time\": \"" + time + "\""), std::string::npos)
          << line;
      if (!c.tag.empty()) {
        EXPECT_NE(line.find("\"tag\": \"" + c.tag + "\""), std::string::npos)
            << line;
      }
    }
    // With what was typed: one event a record.
    tool::Run exported =
        tool::RunTrc({"export", file, "--format", "asciicast", "--input"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(tool::Lines(exported.out).size(), c.records + 1);
    tool::Run played = tool::RunTrc({"play", file, "-i", "0", "--tag", "1"});
    // Tag 2's file holds no records of tag 1, as its name says.
    EXPECT_EQ(played.status, c.tag == "2" ? 1 : 0) << played.err;
    EXPECT_EQ(played.out, c.tag == "2" ? "" : "ls\r\nnotes\r\n$ ");
  }
  // A tag file is no recording to split again.
  tool::Run split =
      tool::RunTrc({"split", test::Join(outputs, "GR000000_1.trc")});
  EXPECT_EQ(split.status, 2);
  EXPECT_NE(split.err.find("is a tag file of a split"), std::string::npos)
      << split.err;
  for (const char* stream : {"GR000000_1_R.trc", "GR000000_2_R.trc"}) {
    SCOPED_TRACE(stream);
    tool::Run list = tool::RunTrc({"list", test::Join(outputs, stream)});
    EXPECT_EQ(list.status, 2);
    EXPECT_NE(list.err.find("is a stream file of a split"), std::string::npos)
        << list.err;
  }
}

TEST(TrcReadsSplitOutputs, ADamagedTagFileShowsWhereItBreaks) {
  test::ScratchDirectory scratch;
  test::MakeDirectory(scratch / "GR000000");
  const std::string file = test::Join(scratch / "GR000000", "GR000000_7.trc");
  const std::string header = tool::HeaderLine();
  const std::string good = "R-2-05:07\nab\n\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* damage;
  } cases[] = {
      {"cut inside the data", header + good + "R-5-05:07\nab", "end_of_file"},
      {"a line that is none", header + good + "R-x-05:07\nab\n\n",
       "unreadable_head"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(file, c.bytes);
    tool::Run list = tool::RunTrc({"list", file, "--json"});
    EXPECT_EQ(list.status, 1);
    const std::vector<std::string> lines = tool::Lines(list.out);
    ASSERT_EQ(lines.size(), 2u) << list.out;
    EXPECT_NE(lines[0].find("\"tag\": \"7\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(c.damage), std::string::npos) << lines[1];
    EXPECT_EQ(tool::RunTrc({"cat", file}).out, "ab");
  }
}

}  // namespace
