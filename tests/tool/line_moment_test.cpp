// The moment of a hit and the normal form of the index's text: a line's
// steps placed on its composed text, their column written and read back,
// and the searches of line_moment_cases.h on a real SQLite file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/index_database.h"
#include "index/line_steps.h"
#include "index/normal_form.h"
#include "line_moment_cases.h"
#include "support/test_support.h"

namespace {

TEST(NormalForm, StepsArePlacedOnTheComposedText) {
  const struct {
    std::string text;  // as recorded
    std::vector<std::size_t> lengths;
    std::string composed;
    std::vector<std::size_t> placed;
  } cases[] = {
      // ASCII is its own normal form, steps and all.
      {"$ ls", {2, 4}, "$ ls", {2, 4}},
      // An accent that came later makes its letter part of its step.
      {"cafe\xCC\x81!", {4, 6, 7}, "caf\xC3\xA9!", {3, 5, 6}},
      {"cafe\xCC\x81", {3, 6}, "caf\xC3\xA9", {3, 5}},
      // Two marks, reordered and composed: o U+0303 U+0302 is not ỗ.
      {"o\xCC\x82\xCC\x83", {1, 3, 5}, "\xE1\xBB\x97", {0, 0, 3}},
      // ạ then ậ: the part that agrees is no part of a character.
      {"a\xCC\xA3\xCC\x82", {3, 5}, "\xE1\xBA\xAD", {0, 3}},
      // Already composed text keeps its lengths.
      {"\xE4\xB8\xAD\xE6\x96\x87 e", {3, 6, 8}, "\xE4\xB8\xAD\xE6\x96\x87 e",
       {3, 6, 8}},
      // A step inside a character counts from the character's start.
      {"x\xC3\xA9" "e\xCC\x81y", {2, 5, 7}, "x\xC3\xA9\xC3\xA9y", {1, 3, 6}},
      // A long stretch with no ASCII in it, and marks after each letter.
      {"\xC3\xA0" "a\xCC\x80" "a\xCC\x80", {2, 5, 8},
       "\xC3\xA0\xC3\xA0\xC3\xA0", {2, 4, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    trc::IndexedLine line;
    line.text = c.text;
    for (std::size_t length : c.lengths) {
      trc::IndexedStep step;
      step.length = length;
      line.steps.push_back(step);
    }
    trc::ComposeLine(&line);
    EXPECT_EQ(line.text, c.composed);
    EXPECT_EQ(trc::ComposedText(c.text), c.composed);
    std::vector<std::size_t> placed;
    for (const trc::IndexedStep& step : line.steps) placed.push_back(step.length);
    EXPECT_EQ(placed, c.placed);
  }
  // Text that is not UTF-8 is kept as it is.
  EXPECT_EQ(trc::ComposedText("e\xCC\x81\xFF"), "e\xCC\x81\xFF");
}

TEST(LineSteps, TheColumnReadsBackToTheMillisecond) {
  trc::IndexedLine line;
  line.time = 1709251199.125;
  line.seconds = 1.125;
  for (const trc::IndexedStep& step :
       {trc::IndexedStep{2, 1709251199.125, 1.125, 2, true},
        trc::IndexedStep{9, 1709251204.999, 6.999, 40, true},
        trc::IndexedStep{12, 1709254805.5, 3607.5, 41, false}}) {
    line.steps.push_back(step);
  }
  const std::string column = trc::StepsText(line);
  EXPECT_EQ(column, "2:0:0:2 9:5874:5874:40 12:3606375:3606375:41?");
  trc::IndexedLine read;
  read.time = line.time;
  read.seconds = line.seconds;
  ASSERT_TRUE(trc::ReadSteps(column, &read));
  ASSERT_EQ(read.steps.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.steps[i].length, line.steps[i].length);
    EXPECT_EQ(read.steps[i].time, line.steps[i].time);
    EXPECT_EQ(read.steps[i].seconds, line.steps[i].seconds);
    EXPECT_EQ(read.steps[i].record, line.steps[i].record);
    EXPECT_EQ(read.steps[i].certain, line.steps[i].certain);
  }
  EXPECT_EQ(trc::LastStepTime(line), 1709254805.5);
  // One step, or none: nothing is stored, and the line's time is its last.
  line.steps.resize(1);
  EXPECT_EQ(trc::StepsText(line), "");
  EXPECT_EQ(trc::LastStepTime(line), line.time);
  EXPECT_FALSE(trc::ReadSteps("2:0:x", &read));
  EXPECT_TRUE(read.steps.empty());
}

// A pattern is taken in NFC, plain or regular, so that its matches (the
// highlight, the moment) are found in the composed text as stored.
TEST(LineMoments, PatternsAreComposedToo) {
  for (bool regex : {false, true}) {
    for (const std::string& pattern : {"e\xCC\x81 o", "\xC3\xA9 o"}) {
      SCOPED_TRACE(pattern);
      trc::SearchQuery query;
      query.pattern = pattern;
      query.regex = regex;
      trc::SearchPattern compiled;
      std::string error;
      ASSERT_TRUE(compiled.Prepare(query, &error)) << error;
      const std::string text = "caf\xC3\xA9 ok caf\xC3\xA9 on";
      EXPECT_EQ(compiled.Matches(text),
                (std::vector<std::pair<std::size_t, std::size_t>>{{3, 7},
                                                                  {12, 16}}));
      EXPECT_EQ(compiled.FirstEnd(text), 7u);
    }
  }
}

// The moment of a hit is that of the first step holding its first match;
// where trc cannot place the match (a server folds case beyond ASCII), of
// the whole line; a line without steps keeps its own.
TEST(LineMoments, TheStepHoldingTheFirstMatch) {
  const struct {
    std::string pattern;
    bool ignore_case;
    std::string steps;
    double seconds;
    long record;
  } cases[] = {
      {"ab", false, "1:0:0:1 3:1000:1000:2 6:2000:2000:3", 2, 2},
      {"b", false, "1:0:0:1 3:1000:1000:2 6:2000:2000:3", 2, 2},
      {"a", false, "1:0:0:1 3:1000:1000:2 6:2000:2000:3", 1, 1},
      {"CAB", true, "1:0:0:1 3:1000:1000:2 6:2000:2000:3", 3, 3},
      {"\xC3\x89", true, "1:0:0:1 3:1000:1000:2 6:2000:2000:3", 3, 3},
      {"ab", false, "", 1, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " in steps " + c.steps);
    trc::SearchQuery query;
    query.pattern = c.pattern;
    query.ignore_case = c.ignore_case;
    trc::SearchPattern pattern;
    std::string error;
    ASSERT_TRUE(pattern.Prepare(query, &error)) << error;
    trc::SearchHit hit;
    hit.line.text = "abcab\xC3\xA9";
    hit.line.time = 1000;
    hit.line.seconds = 1;
    hit.line.record = 7;
    trc::TakeMomentOfMatch(c.steps, pattern, &hit);
    EXPECT_EQ(hit.line.seconds, c.seconds);
    EXPECT_EQ(hit.line.time, 999 + c.seconds);
    EXPECT_EQ(hit.line.record, c.record);
    EXPECT_EQ(hit.line_time, 1000);
    EXPECT_EQ(hit.line_record, 7);
  }
}

TEST(LineMoments, SearchesOfASqliteFile) {
  test::ScratchDirectory scratch;
  std::string error;
  std::unique_ptr<trc::IndexDatabase> database = trc::OpenSqliteIndex(
      scratch / "index.db", trc::IndexOpen::kCreate, &error);
  ASSERT_TRUE(database) << error;
  moments::CheckMomentsOn(database.get(), "/rec/GR000001.trc");
}

}  // namespace
