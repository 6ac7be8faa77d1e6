// The pattern of trc search: where a regular expression's matches lie in a
// line (what a terminal shows highlighted), and that an index refuses a
// pattern that is no UTF-8 by itself, before reading a line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "index/index_database.h"
#include "index/search_output.h"
#include "index/search_pattern.h"
#include "support/test_support.h"

namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

trc::SearchQuery Query(const std::string& pattern, bool regex,
                       bool ignore_case = false) {
  trc::SearchQuery query;
  query.pattern = pattern;
  query.regex = regex;
  query.ignore_case = ignore_case;
  return query;
}

TEST(SearchPattern, RangesOfTheMatches) {
  const struct {
    std::string pattern;
    bool ignore_case;
    std::string text;
    Ranges ranges;
    bool found;  // a match, empty or not
  } cases[] = {
      {"ab", false, "xabyab", {{1, 3}, {4, 6}}, true},
      // Leftmost first, and no match overlaps the one before.
      {"aa", false, "aaaaa", {{0, 2}, {2, 4}}, true},
      {"a|ab", false, "ab", {{0, 1}}, true},
      // Empty matches are not shown, and the search goes on after them.
      {"x*", false, "axxbx", {{1, 3}, {4, 5}}, true},
      {"(x|y)*", false, "", {}, true},
      {"z", false, "", {}, false},
      // ^ is the line's start only, also after the first match.
      {"^a", false, "aaa", {{0, 1}}, true},
      {"a$", false, "aaa", {{2, 3}}, true},
      {"\\bw", false, "w ww", {{0, 1}, {2, 3}}, true},
      {"ABC", true, "abc xAbC", {{0, 3}, {5, 8}}, true},
      {"ABC", false, "abc xAbC", {}, false},
      {"é+", true, "xÉéy", {{1, 5}}, true},
      // After an empty match the next begins at a character, not inside
      // one: the two bytes \C\C are not the tail of 中 and the head of 文.
      {"^|\\C\\C", false, "中文", {{3, 5}}, true},
      {"\\p{Han}", false, "a中b文", {{1, 4}, {5, 8}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " in " + c.text);
    trc::SearchPattern pattern;
    std::string error;
    ASSERT_TRUE(pattern.Prepare(Query(c.pattern, true, c.ignore_case), &error))
        << error;
    EXPECT_EQ(pattern.Ranges(c.text), c.ranges);
    EXPECT_EQ(pattern.Found(c.text.data(), c.text.size()), c.found);
    // The highlighter hands on the same ranges.
    trc::HitMatcher matcher;
    ASSERT_TRUE(matcher.Prepare(Query(c.pattern, true, c.ignore_case), &error));
    EXPECT_EQ(matcher.Ranges(c.text), c.ranges);
  }
}

TEST(SearchPattern, PlainPatternsAreNoExpression) {
  trc::SearchPattern pattern;
  std::string error;
  ASSERT_TRUE(pattern.Prepare(Query("(a", false), &error)) << error;
  EXPECT_FALSE(pattern.Found("(a", 2));
  EXPECT_TRUE(pattern.Ranges("(a").empty());
  // A second preparation forgets the first expression.
  ASSERT_TRUE(pattern.Prepare(Query("a", true), &error));
  EXPECT_TRUE(pattern.Found("a", 1));
  ASSERT_TRUE(pattern.Prepare(Query("a", false), &error));
  EXPECT_FALSE(pattern.Found("a", 1));
}

// The SQLite engine checks the query itself too, for every caller.
TEST(SearchPattern, TheIndexRefusesWhatTheCommandRefuses) {
  test::ScratchDirectory scratch;
  std::string error;
  std::unique_ptr<trc::IndexDatabase> database = trc::OpenSqliteIndex(
      scratch / "index.db", trc::IndexOpen::kCreate, &error);
  ASSERT_TRUE(database) << error;
  const struct {
    trc::SearchQuery query;
    std::string error;
  } cases[] = {
      {Query("a\xff", false), "cannot search: PATTERN is not valid UTF-8"},
      {Query("a\xff", true), "cannot search: PATTERN is not valid UTF-8"},
      {Query("(a)\\1", true),
       "cannot search: not a regular expression: '(a)\\1' (invalid escape "
       "sequence: \\1; RE2 has no backreferences)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.pattern);
    int hits = 0;
    EXPECT_FALSE(database->Search(c.query, [&hits](const trc::SearchHit&) {
      ++hits;
      return true;
    }));
    EXPECT_EQ(database->error().substr(0, c.error.size()), c.error);
    EXPECT_FALSE(database->locked());
    EXPECT_EQ(hits, 0);
  }
  // An empty index finds nothing, and says no more.
  EXPECT_TRUE(database->Search(Query("(x|y)*", true),
                               [](const trc::SearchHit&) { return true; }));
}

}  // namespace
