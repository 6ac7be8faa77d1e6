// trc on a record whose length text is wrong and whose real data runs far
// past it, longer than the readers hold at once: list, cat and export give
// the real data whole, read again from the file a piece at a time.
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
        tool::RunTrc({"export", path, "--format", "asciicast"});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = tool::Lines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], R"([309.0, "i", "before"])");
    EXPECT_TRUE(lines[2] == R"([310.0, "o", ")" + long_ + "\"]")
        << lines[2].substr(0, 40);
    EXPECT_EQ(lines[3], R"([311.0, "i", "after"])");
  }
}

TEST_F(LongDamage, ListGivesTheRealLength) {
  for (const std::string& path : paths_) {
    const tool::Run run = tool::RunTrc({"list", path, "--json"});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = tool::Lines(run.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(R"("damage": ["wrong_length"], "real_length": )" +
                            std::to_string(long_.size()) + "}"),
              std::string::npos)
        << lines[1];
  }
}

}  // namespace
