// trc search --regex through the built trc on a real SQLite file: patterns
// that make a backtracking matcher overflow its stack or run for hours
// finish with RE2's answers, and the patterns RE2 refuses, and those that
// are not UTF-8, are errors that say why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex_search_cases.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

class RegexSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDirectory(scratch_ / "rec");
    test::WriteFile(scratch_ / "rec/GR000001.trc", regex_cases::Recording());
    db_ = scratch_ / "index.db";
    const tool::Run index =
        tool::RunTrc({"index", "-q", "--db", db_, scratch_ / "rec"});
    ASSERT_EQ(index.status, 0) << index.err;
  }

  tool::Run Search(const std::vector<std::string>& options,
                   const std::string& pattern) {
    std::vector<std::string> args = {"search", "--db", db_};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(pattern);
    return tool::RunTrc(args);
  }

  test::ScratchDirectory scratch_;
  std::string db_;
};

TEST_F(RegexSearchTest, LongLinesAndNestedRepetitionsGiveRe2sAnswers) {
  for (const regex_cases::Search& search : regex_cases::Searches()) {
    SCOPED_TRACE(search.pattern);
    std::vector<std::string> options = {"--regex"};
    options.insert(options.end(), search.options.begin(),
                   search.options.end());
    const tool::Run run = Search(options, search.pattern);
    EXPECT_EQ(run.status, search.records.empty() ? 1 : 0) << run.err;
    EXPECT_EQ(regex_cases::RecordsOf(run.out), search.records);
    EXPECT_EQ(tool::Lines(run.out).size(), search.records.size());
    EXPECT_EQ(run.err, "");
  }
  // The long line is printed whole.
  const tool::Run whole = Search({"--regex"}, "(?:x|y)+$");
  EXPECT_NE(whole.out.find("  #1  " + std::string(30000, 'x') +
                           std::string(30000, 'y') + "\n"),
            std::string::npos);
}

TEST_F(RegexSearchTest, RefusedPatternsSayWhy) {
  for (const regex_cases::Refused& refused : regex_cases::Refusals()) {
    SCOPED_TRACE(refused.pattern);
    const tool::Run run = Search(refused.options, refused.pattern);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("trc search: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(refused.message), std::string::npos) << run.err;
    EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
  }
  // The pattern comes first: a missing index is not looked for.
  const tool::Run missing = tool::RunTrc(
      {"search", "--db", scratch_ / "none.db", "--regex", "(?=x)"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("RE2 has no lookaround"), std::string::npos)
      << missing.err;
}

}  // namespace
