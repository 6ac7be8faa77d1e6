// trc on a record whose length text is wrong and whose real data runs far
// past it, longer than the readers hold at once: list, cat, export and
// screen give the real data whole, read again from the file a piece at a
// time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

// Text of n bytes with no record marker and nothing JSON escapes, in a
// pattern that shows a piece out of place.
std::string Text(std::size_t n) {
  std::string text(n, 'a');
  for (std::size_t i = 0; i < n; ++i) {
    text[i] = static_cast<char>('a' + (i / 1000 + i) % 26);
  }
  return text;
}

class LongDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second record says 5 bytes; 300 KiB follow.
    const std::string records = RecordBytes("1", "S", "before", "05:07") +
                                RecordBytes("1", "R", long_, "05:08", "5") +
                                RecordBytes("1", "S", "after", "05:09");
    for (int flag : {0, 1}) {
      const std::string name = "GR00000" + std::to_string(flag) + ".trc";
      paths_[flag] = scratch_ / name;
      test::WriteFile(paths_[flag],
                      HeaderLine("ENCRYPT=" + std::to_string(flag)) +
                          (flag == 1 ? tool::Scrambled(records) : records));
    }
  }

  const std::string long_ = Text(300 * 1024);
  test::ScratchDirectory scratch_;
  std::string paths_[2];
};

TEST_F(LongDamage, CatWritesTheRealData) {
  for (const std::string& path : paths_) {
    const tool::Run run = tool::RunTrc({"cat", path});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out == "before" + long_ + "after")
        << run.out.size() << " bytes";
  }
}

TEST_F(LongDamage, ExportWritesTheRealDataAsOneEvent) {
  for (const std::string& path : paths_) {
    const tool::Run run =
        tool::RunTrc({"export", path, "--format", "asciicast", "--input"});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = tool::Lines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], R"([309.0, "i", "before"])");
    EXPECT_TRUE(lines[2] == R"([310.0, "o", ")" + long_ + "\"]")
        << lines[2].substr(0, 40);
    EXPECT_EQ(lines[3], R"([311.0, "i", "after"])");
    // Without --input the typed records are left out, the long one too.
    const tool::Run received =
        tool::RunTrc({"export", path, "--format", "asciicast"});
    EXPECT_EQ(received.status, 1) << received.err;
    const std::vector<std::string> shown = tool::Lines(received.out);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1] == R"([310.0, "o", ")" + long_ + "\"]")
        << shown[1].substr(0, 40);
  }
}

TEST_F(LongDamage, ListGivesTheRealLength) {
  for (const std::string& path : paths_) {
    const tool::Run run = tool::RunTrc({"list", path, "--json"});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = tool::Lines(run.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(R"("damage": ["wrong_length"], "real_length": )" +
                            std::to_string(long_.size())),
              std::string::npos)
        << lines[1];
  }
}

// The event text of each "o" line of an asciicast, joined.
std::string ReceivedText(const std::string& cast) {
  const std::string start = R"(, "o", ")";
  std::string text;
  for (const std::string& line : tool::Lines(cast)) {
    const std::size_t at = line.find(start);
    if (at == std::string::npos) continue;
    const std::size_t from = at + start.size();
    text += line.substr(from, line.size() - 2 - from);
  }
  return text;
}

// The session's readers take such data in pieces as they take records they
// hold: what they give is what they give for the same data recorded as
// several sound records. A GBK character and a resize request lie across
// the pieces' boundaries.
TEST(LongDamageSession, ReadsAsTheSameDataInSoundRecords) {
  std::string data = Text(300 * 1024);
  for (std::size_t at = 99; at < data.size(); at += 100) data[at] = '\n';
  const std::size_t piece = 16 * 1024;
  data.replace(piece - 1, 2, "\xC4\xE3");
  data.replace(2 * piece - 8, 11, "\x1b[8;30;100t");
  data.replace(3 * piece - 1, 2, "\xB0\xA1");
  std::string sound_records;
  for (std::size_t at = 0; at < data.size(); at += 90000) {
    sound_records += RecordBytes("1", "R", data.substr(at, 90000), "05:08");
  }
  test::ScratchDirectory scratch;
  const std::string sound = scratch / "GR000000.trc";
  const std::string damaged = scratch / "GR000001.trc";
  test::WriteFile(sound, HeaderLine() + sound_records);
  test::WriteFile(damaged,
                  HeaderLine() + RecordBytes("1", "R", data, "05:08", "5"));

  std::vector<std::vector<std::string>> commands = {
      {"export", "--format", "asciicast"}};
#ifndef _WIN32
  commands.push_back({"export", "--format", "text"});
  commands.push_back({"screen"});
#endif
  for (std::vector<std::string> command : commands) {
    std::string shown;
    for (const std::string& word : command) shown += word + " ";
    command.insert(command.begin() + 1, sound);
    const tool::Run from_sound = tool::RunTrc(command);
    command[1] = damaged;
    const tool::Run from_damaged = tool::RunTrc(command);
    EXPECT_EQ(from_sound.status, 0) << shown << from_sound.err;
    EXPECT_EQ(from_damaged.status, 1) << shown << from_damaged.err;
    std::string want = from_sound.out, got = from_damaged.out;
    if (command[0] == "export" && command[3] == "asciicast") {
      EXPECT_EQ(tool::Lines(got).size(), 2u) << shown;  // one event
      want = ReceivedText(want);
      got = ReceivedText(got);
    }
    EXPECT_GT(want.size(), 1000u) << shown;
    EXPECT_TRUE(got == want)
        << shown << got.size() << " bytes, not " << want.size();
  }
}

}  // namespace
