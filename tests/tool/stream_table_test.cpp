// The table of values per tag and direction that info, the asciicast and
// the HTML page keep: packed short names and long ones (a split's tag
// file names its tag) come out in one order, that of the names' bytes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "read/stream_table.h"

namespace {

using Stream = std::pair<std::string, std::string>;

TEST(StreamTable, GivesEveryStreamItsOwnValueInTheOrderOfItsBytes) {
  // Empty and high-byte tags, tags one byte longer than another, tags too
  // long to pack, every kind of direction; thousands of them, so that the
  // index grows.
  std::vector<Stream> streams = {
      {"", "R"},         {"", "S"},       {"1", ""},          {"1", "S"},
      {"10", "R"},       {"1\x80", "R"}, {"\xff\xfe", "S"},  {"abcde", "S"},
      {"abcdef", "S"},   {"abcdefgh", "R"}, {"ab", "R"},     {"~TF", "R"},
      {"a", "SR"},       {"zzzzzz", ""},  {"\x01", "\xff"}};
  for (int i = 0; i < 5000; ++i) {
    std::string tag;
    for (int n = i; n > 0 || tag.empty(); n /= 60) {
      tag += static_cast<char>(0x30 + n % 60 + (i % 7 == 0 ? 0x50 : 0));
    }
    streams.push_back({tag, i % 2 ? "S" : "R"});
  }
  trc::StreamTable<long> table;
  std::map<Stream, long> expected;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < streams.size(); ++i) {
      table.At(streams[i].first, streams[i].second) += long(i) + 1;
      expected[streams[i]] += long(i) + 1;
    }
  }
  std::vector<std::pair<Stream, long>> got;
  table.ForEachInOrder(
      [&got](const std::string& tag, const std::string& direction, long& v) {
        got.push_back({{tag, direction}, v});
        return true;
      });
  const std::vector<std::pair<Stream, long>> want(expected.begin(),
                                                  expected.end());
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i], want[i]) << i;
  }
  ASSERT_NE(table.Find("abcdefgh", "R"), nullptr);
  EXPECT_EQ(*table.Find("abcdefgh", "R"), (expected[{"abcdefgh", "R"}]));
  EXPECT_EQ(table.Find("abcdefgh", "S"), nullptr);
  EXPECT_EQ(table.Find("1", "R"), nullptr);
}

}  // namespace
