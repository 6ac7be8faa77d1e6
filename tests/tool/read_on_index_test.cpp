// trc index and trc search on recordings with a length past the end or a
// doubled marker (read_on_cases.h): every intact line is found, in its
// recording, and none of the data the damage hides.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "read_on_cases.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

TEST(ReadOnIndex, SearchFindsEveryIntactLineAndNothingTheDamageHides) {
  const std::vector<tool::ReadOnCase> cases = tool::ReadOnCases();
  test::ScratchDirectory scratch;
  const std::string directory = scratch / "rec";
  test::MakeDirectory(directory);
  std::map<std::string, const tool::ReadOnCase*> of_path;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "GR%03zu000.trc", i);
    const std::string path = test::Join(directory, name);
    test::WriteFile(path, tool::HeaderLine() + cases[i].records);
    of_path[path] = &cases[i];
  }
  const std::string db = scratch / "index.db";
  const tool::Run index = tool::RunTrc({"index", "-q", "--db", db, directory});
  EXPECT_EQ(index.status, 0) << index.err;

  // "FILE  TAG  DATE TIME (+S s)  #N  TEXT": the texts by FILE.
  const tool::Run search =
      tool::RunTrc({"search", "--db", db, "--tag", "1", "line "});
  EXPECT_EQ(search.status, 0) << search.err;
  std::map<std::string, std::vector<std::string>> found;
  for (const std::string& line : tool::Lines(search.out)) {
    const std::size_t file_end = line.find("  1  ");
    const std::size_t text = line.find("  #");
    ASSERT_NE(file_end, std::string::npos) << line;
    ASSERT_NE(text, std::string::npos) << line;
    found[line.substr(0, file_end)].push_back(
        line.substr(line.find("  ", text + 3) + 2));
  }
  for (const auto& recording : of_path) {
    SCOPED_TRACE(recording.second->name);
    EXPECT_EQ(found[recording.first], recording.second->ShownLines());
  }

  // The index keeps each recording's damage: how much, and where first.
  const tool::Run listed = tool::RunTrc({"index", "--db", db, "--list"});
  EXPECT_EQ(tool::Lines(listed.out).size(), cases.size()) << listed.out;
  for (const std::string& line : tool::Lines(listed.out)) {
    const tool::ReadOnCase& c = *of_path.at(line.substr(0, line.find("  ")));
    SCOPED_TRACE(c.name);
    std::int64_t first = -1;
    for (const tool::ReadOnEntry& entry : c.entries) {
      if (first < 0 && !entry.damage.empty()) first = entry.offset;
    }
    const long damaged = c.Damaged();
    const std::size_t damage = line.find("  damage: ");
    ASSERT_NE(damage, std::string::npos) << line;
    EXPECT_EQ(line.substr(damage),
              "  damage: " + std::to_string(damaged) +
                  (damaged == 1 ? " damaged entry" : " damaged entries") +
                  ", the first at " + std::to_string(first))
        << line;
  }

  const tool::Run hidden =
      tool::RunTrc({"search", "--db", db, tool::kHiddenText});
  EXPECT_EQ(hidden.out, "");
}

}  // namespace

#endif
