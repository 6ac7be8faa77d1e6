// The screen model's lines judged against the rows that stood at each
// record boundary (support/screen_oracle.h): small sessions that show one
// fault each, and real programs' output recorded once into fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <ostream>
#include <string>
#include <vector>

#include "support/screen_oracle.h"

namespace {

using screen_oracle::JudgeScreenLines;
using screen_oracle::PiecesSession;
using screen_oracle::Session;
using screen_oracle::Verdict;

const std::string e = "\x1b";

std::string Times(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// pieces as PiecesSession has them, with a resize to columns x rows as a
// record of its own before the piece at index.
Session Resized(const std::vector<std::string>& pieces, int columns, int rows,
                std::size_t index, int new_columns, int new_rows) {
  Session session = PiecesSession(pieces, columns, rows);
  screen_oracle::SessionStep resize;
  resize.resize = true;
  resize.columns = new_columns;
  resize.rows = new_rows;
  session.steps.insert(session.steps.begin() + static_cast<long>(index), resize);
  for (std::size_t i = 0; i < session.steps.size(); ++i) {
    session.steps[i].at.record = static_cast<long>(i + 1);
    session.steps[i].at.seconds = static_cast<double>(i + 1);
  }
  session.end = session.steps.back().at;
  return session;
}

struct OracleCase {
  const char* name;  // a test name as GoogleTest takes it
  Session session;
  // Texts that must be lines, and texts no line may be (beyond what the
  // judge finds of itself).
  std::vector<std::string> lines;
  std::vector<std::string> never;
};

// GoogleTest prints a case by its name, not by its bytes (whose padding
// was never written).
void PrintTo(const OracleCase& c, std::ostream* out) { *out << c.name; }

std::vector<OracleCase> Cases() {
  const std::string wide = "\xE5\xAE\xBD";  // U+5BBD, two columns
  const std::string combined = "o\xCC\x82\xCC\x83";  // o, U+0302, U+0303
  return {
      {"OverwriteInOneRecord", PiecesSession({"abcdef\rxy    \n"}, 80, 24), {"xy"},
       {"abcdef", "xycdef", "xy def", "xy  ef"}},
      {"OverwriteInTheNextRecord", PiecesSession({"abcdef", "\rxy    \n"}, 80, 24),
       {"abcdef", "xy"}, {"xycdef", "xy def", "xy  ef"}},
      {"BlanksOverTheEnd", PiecesSession({"abcdef" + e + "[3D   \n"}, 80, 24), {"abc"},
       {"abcdef", "abc de", "abcd"}},
      {"AlternateScreenLines",
       PiecesSession({e + "[?1049h" + e + "[H" + e + "[2J" + e + "[1;1Halt: second line",
                      e + "[1;1Halt: SECOND-AUDIT line", e + "[?1049l"},
                     80, 24),
       {"alt: second line", "alt: SECOND-AUDIT line"}, {}},
      {"StatusOverwrittenWithBlanks",
       PiecesSession({"status: rm -rf /data running",
                      "\rstatus: idle                 \n"},
                     80, 24),
       {"status: rm -rf /data running", "status: idle"},
       {"status: idlerf /data running", "status: idle   g"}},
      {"WideCharacterWraps", PiecesSession({"a" + Times(wide, 40) + "\r\n"}, 80, 24),
       {"a" + Times(wide, 40)}, {"a" + Times(wide, 39), wide}},
      {"WrapJustBeforeASpace", PiecesSession({Times("e", 100) + " date\r\n"}, 100, 30),
       {Times("e", 100) + " date"}, {Times("e", 100), "date"}},
      {"CombiningMarksKeptWhole", PiecesSession({combined + "\r\n"}, 80, 24), {combined},
       {"o\xCC\x82"}},
      {"RepaintInPlace",
       PiecesSession({e + "[HAAA\r\nBBB", e + "[H" + e + "[2JAAA\r\nBBB",
                      e + "[HAAA" + e + "[K\r\nBBB" + e + "[K"},
                     80, 3),
       {"AAA", "BBB"}, {}},
      {"RowsTradePlaces", PiecesSession({e + "[HAAA\r\nBBB", e + "[HBBB\r\nAAA"}, 80, 3),
       {"AAA", "BBB"}, {}},
      {"ScrollRegionInOneRecord",
       PiecesSession({e + "[2;5r" + e + "[5;1H" + Times("line\r\n", 12) + "end"}, 20, 6),
       {"line", "end"}, {}},
      {"LineDrawingSetSwitchedBack", PiecesSession({e + "(0q" + e + "(Bq\r\n"}, 80, 24),
       {"\xE2\x94\x80q"}, {"\xE2\x94\x80\xE2\x94\x80"}},
      {"BlanksWrappedAtTheEnd", PiecesSession({Times("x", 79) + "   "}, 80, 24),
       {Times("x", 79)}, {Times("x", 79) + " "}},
      {"WrappedRowRewrittenThenItsRest",
       PiecesSession({"ab\r", Times("y", 11), "z" + e + "[2`", "q"}, 10, 4),
       {"ab", Times("y", 11) + "z", Times("y", 11) + "q"}, {"abyz"}},
      {"SavedCursorOffAResizedScreen",
       Resized({e + "[20;70Hsaved" + e + "7", e + "8x"}, 80, 24, 1, 40, 10),
       {std::string(39, ' ') + "x"}, {}},
      {"NarrowedAfterAWrapOverBlanks",
       Resized({"q" + std::string(9, ' ') + "X"}, 10, 3, 1, 5, 3),
       {"q" + std::string(9, ' ') + "X"}, {"qX"}},
      {"HiddenScreenCutByResize",
       Resized({"$ vi\r\n", e + "[?1049h" + e + "[Hedit", e + "[?1049l$ "}, 80, 24, 2, 3, 24),
       {"$ vi", "edit"}, {}},
  };
}

// Cases the model of today fails, each expected to fail (as told) until
// it is fixed.
const std::map<std::string, std::string> kFailsToday = {};

class OracleTable : public testing::TestWithParam<OracleCase> {};

TEST_P(OracleTable, LinesAreWhatRowsShowed) {
  const OracleCase& c = GetParam();
  const Verdict verdict = JudgeScreenLines(c.session);
  std::string problems = verdict.failure;
  for (const std::string& text : c.lines) {
    bool found = false;
    for (const trc::ScreenLine& line : verdict.lines) found = found || line.text == text;
    if (!found) problems += "no line \"" + text + "\"\n";
  }
  for (const std::string& text : c.never) {
    for (const trc::ScreenLine& line : verdict.lines) {
      if (line.text == text) problems += "a line \"" + text + "\"\n";
    }
  }
  std::string given;
  for (const trc::ScreenLine& line : verdict.lines) given += "  \"" + line.text + "\"\n";
  const auto known = kFailsToday.find(c.name);
  if (known != kFailsToday.end()) {
    EXPECT_NE(problems.find(known->second), std::string::npos)
        << c.name << " fails otherwise than kFailsToday tells, or passes: " << problems;
  } else {
    EXPECT_TRUE(problems.empty()) << problems << "lines given:\n" << given;
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, OracleTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OracleCase>& info) {
                           return std::string(info.param.name);
                         });

// Faults planted in the model's lines, and lines a model may give
// otherwise than today's, each with the property the judge must find
// broken (or none).
struct PlantedCase {
  const char* name;
  Session session;
  screen_oracle::LinesChange change;
  // "(a)" to "(e)", the property broken (checked alone); "" where the lines
  // are right; "ok(a)" and so on where they are right by that property.
  const char* broken;
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

trc::ScreenLine* Find(std::vector<trc::ScreenLine>* lines, const std::string& text) {
  for (trc::ScreenLine& line : *lines) {
    if (line.text == text) return &line;
  }
  return nullptr;
}

// A line of text that stood from record to record, given before the
// final screen.
trc::ScreenLine Line(const std::string& text, long appeared, long went) {
  trc::ScreenLine line;
  line.text = text;
  line.record = appeared;
  line.appeared.record = appeared;
  line.appeared.seconds = static_cast<double>(appeared);
  line.last = line.appeared;
  line.went.record = went;
  line.went.seconds = static_cast<double>(went);
  line.steps.push_back(trc::LineStep{text.size(), line.appeared});
  return line;
}

void InsertBeforeFinal(std::vector<trc::ScreenLine>* lines, const trc::ScreenLine& line) {
  auto at = lines->begin();
  while (at != lines->end() && !at->on_final_screen) ++at;
  lines->insert(at, line);
}

std::vector<PlantedCase> PlantedCases() {
  using Lines = std::vector<trc::ScreenLine>;
  const Session overwritten = PiecesSession({"abcdef", "\rxy    \n"}, 80, 24);
  const Session typed = PiecesSession({"$ l", "s", " -l\r\n", "total 0\r\n$ "}, 80, 24);
  const Session scrolled = PiecesSession({"one\r\ntwo\r\nthree\r\nfour\r\nfive"}, 80, 3);
  const std::string wide = "\xE5\xAE\xBD";
  return {
      {"Unchanged", overwritten, nullptr, ""},
      {"MixedCells", overwritten,
       [](Lines* lines) { Find(lines, "xy")->text = "xycdef"; }, "(a)"},
      {"OverwrittenTextGiven", PiecesSession({"abcdef\rxy    \n"}, 80, 24),
       [](Lines* lines) { InsertBeforeFinal(lines, Line("abcdef", 1, 1)); }, "(a)"},
      {"ErasedTextGiven", PiecesSession({"abcdef\r" + e + "[2Kxy\r\n"}, 80, 24),
       [](Lines* lines) { InsertBeforeFinal(lines, Line("abcdef", 1, 1)); }, ""},
      {"TextOutsideItsTime", overwritten,
       [](Lines* lines) { Find(lines, "abcdef")->went.record = 0; }, "(e)"},
      {"LineOfAnotherTime", overwritten,
       [](Lines* lines) {
         trc::ScreenLine* line = Find(lines, "abcdef");
         line->appeared = line->last = line->went = line->steps[0].at = trc::ScreenMoment{2, 2};
       },
       "(b)"},
      {"FinalLineCut", overwritten,
       [](Lines* lines) {
         trc::ScreenLine* line = Find(lines, "xy");
         line->text = "x";
         line->steps.back().length = 1;
       },
       "(d)"},
      {"FinalLineLonger", overwritten,
       [](Lines* lines) {
         trc::ScreenLine* line = Find(lines, "xy");
         line->text = "xyz";
         line->steps.back().length = 3;
       },
       "(d)"},
      {"ScrolledLineGivenTwice", PiecesSession({"a\r\nb", "\r\nc", "\r\nd"}, 80, 3),
       [](Lines* lines) {
         trc::ScreenLine again = *Find(lines, "b");
         again.appeared = again.last = again.steps[0].at = trc::ScreenMoment{3, 3};
         lines->insert(lines->begin(), again);
       },
       "(c)"},
      {"RepaintedLineGivenTwice",
       PiecesSession({e + "[HAAA\r\nBBB", e + "[HAAA" + e + "[K\r\nBBB" + e + "[K"}, 80, 3),
       [](Lines* lines) {
         trc::ScreenLine again = *Find(lines, "AAA");
         again.appeared = again.last = again.steps[0].at = trc::ScreenMoment{2, 2};
         again.on_final_screen = false;
         lines->insert(lines->begin(), again);
       },
       "(c)"},
      {"LinesErasedWithinTheirRecord",
       PiecesSession({"line\r\nline\r\n" + e + "[H" + e + "[2Jline"}, 20, 6), nullptr, ""},
      {"LinesScrolledOutOfARegion",
       PiecesSession({e + "[2;5r" + e + "[5;1H" + Times("line\r\n", 12) + "end"}, 20, 6),
       [](Lines* lines) {
         for (int i = 0; i < 8; ++i) InsertBeforeFinal(lines, Line("line", 1, 1));
       },
       "ok(c)"},
      {"WrappedLongerThanTheScreen", PiecesSession({"0123456789abcdefghijxyz\r\n"}, 10, 2),
       nullptr, ""},
      {"WrappedThroughAScrollRegion",
       PiecesSession({e + "[2;3r" + e + "[3;1H0123456789abcdefghijxyz\r\n"}, 10, 4),
       [](Lines* lines) {
         trc::ScreenLine* line = Find(lines, "xyz");
         line->text = "0123456789abcdefghijxyz";
         line->steps.back().length = line->text.size();
       },
       "ok(a)"},
      {"LineLeftOut", overwritten,
       [](Lines* lines) { lines->erase(lines->begin()); }, "(b)"},
      {"PrefixLeftOut", typed,
       [](Lines* lines) {
         trc::ScreenLine* line = Find(lines, "$ ls -l");
         line->text = "$ ls";
         line->steps.resize(1);
         line->steps[0].length = 3;
         line->steps.back().length = line->text.size();
       },
       "(b)"},
      {"LineGivenTwice", overwritten,
       [](Lines* lines) { lines->insert(lines->begin(), lines->front()); }, "(c)"},
      {"FinalLineUnmarked", overwritten,
       [](Lines* lines) { Find(lines, "xy")->on_final_screen = false; }, "(d)"},
      {"FinalLineBeforeOthers", overwritten,
       [](Lines* lines) { std::swap(lines->front(), lines->back()); }, "(d)"},
      {"FinalLinesOutOfOrder", typed,
       [](Lines* lines) { std::swap((*lines)[lines->size() - 1], (*lines)[lines->size() - 2]); },
       "(d)"},
      {"FirstStepAfterAppearing", typed,
       [](Lines* lines) { Find(lines, "$ ls -l")->steps[0].at.record = 2; }, "(e)"},
      {"StepBeforeItsPartStood", typed,
       [](Lines* lines) { Find(lines, "$ ls -l")->steps[1].at = trc::ScreenMoment{1, 1}; },
       "(e)"},
      {"StepsNotGrowing", typed,
       [](Lines* lines) {
         trc::ScreenLine* line = Find(lines, "$ ls -l");
         line->steps.insert(line->steps.begin() + 1, line->steps[1]);
       },
       "(e)"},
      {"LastStepShort", typed,
       [](Lines* lines) { Find(lines, "$ ls -l")->steps.back().length -= 1; }, "(e)"},
      {"LastAfterItWent", overwritten,
       [](Lines* lines) { Find(lines, "abcdef")->last.record = 3; }, "(e)"},
      {"LastWhenNotWhole", typed,
       [](Lines* lines) {
         trc::ScreenLine* line = Find(lines, "$ ls -l");
         line->appeared = line->steps[0].at;
         line->last = line->steps[0].at;
       },
       "(e)"},
      {"ScrolledOffInItsRecord", scrolled, nullptr, ""},
      {"ScrolledOffTextMixed", scrolled,
       [](Lines* lines) { Find(lines, "one")->text = "onx"; }, "(a)"},
      {"WideWrapUnjoined", PiecesSession({"a" + Times(wide, 40) + "\r\n"}, 80, 24),
       [wide](Lines* lines) {
         trc::ScreenLine* line = Find(lines, "a" + Times(wide, 40));
         if (!line) return;
         trc::ScreenLine rest = *line;
         line->text = "a" + Times(wide, 39);
         line->steps.assign(1, trc::LineStep{line->text.size(), line->appeared});
         rest.text = wide;
         rest.steps.assign(1, trc::LineStep{rest.text.size(), rest.appeared});
         lines->insert(lines->begin() + (line - lines->data()) + 1, rest);
       },
       ""},
      {"WrapJoinedWhereNoneCouldBe", PiecesSession({"ab\r\ncd\r\n"}, 80, 24),
       [](Lines* lines) {
         Find(lines, "ab")->text = "abcd";
         Find(lines, "abcd")->steps.back().length = 4;
         lines->erase(lines->begin() + (Find(lines, "cd") - lines->data()));
       },
       "(a)"},
  };
}

class PlantedFaults : public testing::TestWithParam<PlantedCase> {};

// The judge checking only the property broken names (all for none).
screen_oracle::Checks Only(const std::string& broken) {
  screen_oracle::Checks checks;
  if (broken.empty()) return checks;
  checks.stood = broken == "(a)";
  checks.covered = broken == "(b)";
  checks.once = broken == "(c)";
  checks.final_screen = broken == "(d)";
  checks.moments = broken == "(e)";
  return checks;
}

TEST_P(PlantedFaults, AreFoundByTheJudge) {
  const PlantedCase& c = GetParam();
  const std::string broken = c.broken;
  const bool right = broken.empty() || broken.rfind("ok", 0) == 0;
  const Verdict verdict = screen_oracle::JudgeLines(
      c.session, c.change, Only(right && !broken.empty() ? broken.substr(2) : broken));
  std::string given;
  for (const trc::ScreenLine& line : verdict.lines) given += "  \"" + line.text + "\"\n";
  if (right) {
    EXPECT_TRUE(verdict.passed) << verdict.failure << "lines judged:\n" << given;
  } else {
    EXPECT_FALSE(verdict.passed) << "lines judged:\n" << given;
    EXPECT_EQ(verdict.failure.rfind(c.broken, 0), 0u) << verdict.failure;
  }
}

INSTANTIATE_TEST_SUITE_P(Judge, PlantedFaults, testing::ValuesIn(PlantedCases()),
                         [](const testing::TestParamInfo<PlantedCase>& info) {
                           return std::string(info.param.name);
                         });

// A fixture of fixtures/screen (see record_fixtures.py there): the line
// "columns C rows R", then per record "R SECONDS COUNT", its bytes and a
// newline. Empty when it cannot be read.
Session FixtureSession(const std::string& name, std::string* error) {
  Session session;
  session.unfiltered = true;
  std::ifstream file(std::string(SCREEN_FIXTURES) + "/" + name + ".session",
                     std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)),
                          std::istreambuf_iterator<char>());
  std::size_t at = bytes.find('\n');
  if (!file.good() && !file.eof()) at = std::string::npos;
  if (at == std::string::npos ||
      std::sscanf(bytes.c_str(), "columns %d rows %d", &session.columns,
                  &session.rows) != 2) {
    *error = "cannot read the fixture " + name;
    return session;
  }
  ++at;
  while (at < bytes.size()) {
    double seconds = 0;
    std::size_t count = 0;
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos ||
        std::sscanf(bytes.c_str() + at, "R %lf %zu", &seconds, &count) != 2 ||
        end + 1 + count + 1 > bytes.size()) {
      *error = "a damaged record in the fixture " + name;
      return session;
    }
    screen_oracle::SessionStep step;
    step.bytes = bytes.substr(end + 1, count);
    step.at.record = static_cast<long>(session.steps.size() + 1);
    step.at.seconds = seconds;
    session.steps.push_back(std::move(step));
    at = end + 1 + count + 1;
  }
  if (!session.steps.empty()) session.end = session.steps.back().at;
  return session;
}

// Fixtures the model of today fails, each expected to fail (as told)
// until fixed.
const std::map<std::string, std::string> kFixturesFailingToday = {};

class OracleFixtures : public testing::TestWithParam<const char*> {};

TEST_P(OracleFixtures, LinesAreWhatRowsShowed) {
  std::string error;
  const Session session = FixtureSession(GetParam(), &error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(session.columns, 100);
  ASSERT_EQ(session.rows, 30);
  ASSERT_GT(session.steps.size(), 5u);
  const Verdict verdict = JudgeScreenLines(session);
  const auto known = kFixturesFailingToday.find(GetParam());
  if (known != kFixturesFailingToday.end()) {
    EXPECT_NE(verdict.failure.find(known->second), std::string::npos)
        << GetParam() << " fails otherwise than kFixturesFailingToday tells, or passes: "
        << verdict.failure;
  } else {
    EXPECT_TRUE(verdict.passed) << verdict.failure;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, OracleFixtures,
                         testing::Values("top", "htop", "vim", "less", "dialog",
                                         "tput", "progress_return",
                                         "progress_erase", "curses"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
