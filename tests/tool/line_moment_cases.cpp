// The table of searches of line_moment_cases.h and the lines they search.
#include "line_moment_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/index_lines.h"
#include "index/search_output.h"

namespace moments {
namespace {

// 2024-03-01 07:59:58 on the clock of UTC+8, the recording's start.
constexpr double kStart = 1709251198;

trc::ScreenMoment At(double seconds, long record, bool certain = true) {
  trc::ScreenMoment at;
  at.seconds = seconds;
  at.record = record;
  at.certain = certain;
  return at;
}

// A line whose parts stood from the moments given, the last part the
// whole text.
trc::ScreenLine Grown(const std::string& text,
                      const std::vector<std::pair<std::size_t,
                                                  trc::ScreenMoment>>& steps) {
  trc::ScreenLine line;
  line.text = text;
  for (const auto& step : steps) {
    trc::LineStep part;
    part.length = step.first;
    part.at = step.second;
    line.steps.push_back(part);
  }
  line.appeared = line.steps.front().at;
  line.record = line.steps.back().at.record;
  line.last = line.went = At(20, 30);
  return line;
}

std::vector<trc::IndexedLine> Lines() {
  std::vector<trc::IndexedLine> lines;
  // The prompt at +1 s (#2), the command typed on its row at +6 s, one
  // record a character and the last ones together (#3 to #6).
  const std::string command = "$ rm -rf /srv/x";
  lines.push_back(trc::IndexedLineOf(
      Grown(command, {{2, At(1, 2)},
                      {3, At(6, 3)},
                      {4, At(6.25, 4)},
                      {9, At(6.5, 5)},
                      {command.size(), At(7, 6)}}),
      "1", kStart));
  // café with its accent (U+0301) a record after its e, and more after.
  const std::string cafe = "cafe\xCC\x81 ok";
  lines.push_back(trc::IndexedLineOf(
      Grown(cafe, {{4, At(8, 7)}, {6, At(9, 8)}, {cafe.size(), At(10, 9)}}),
      "1", kStart));
  // ỗ recorded as o, U+0302, U+0303, and as one character; whole at once.
  lines.push_back(trc::IndexedLineOf(
      Grown("xo\xCC\x82\xCC\x83y", {{6, At(11, 10)}}), "1", kStart));
  lines.push_back(trc::IndexedLineOf(
      Grown("pr\xE1\xBB\x97", {{5, At(12, 11)}}), "1", kStart));
  // A prompt whose time may lack whole hours, its command a minute later.
  lines.push_back(trc::IndexedLineOf(
      Grown("# uncertain cmd",
            {{2, At(30, 12, false)}, {15, At(90, 13, false)}}),
      "1", kStart));
  // Steps at times that are no sum of halves: read back to the
  // millisecond, a --since of the very moment keeps them.
  lines.push_back(trc::IndexedLineOf(
      Grown("zq late", {{2, At(0.1, 14)}, {7, At(0.4, 15)}}), "1", kStart));
  // A kill that stood before the line went on growing, and one after:
  // from +6 s on only the second is a hit, however few are asked for.
  lines.push_back(trc::IndexedLineOf(
      Grown("kill 1 && sleep", {{6, At(0.5, 16)}, {15, At(8, 17)}}), "1",
      kStart));
  lines.push_back(
      trc::IndexedLineOf(Grown("kill 2", {{6, At(9, 18)}}), "1", kStart));
  // A line typed keeps the moment it began.
  trc::IndexedLine typed;
  typed.tag = "1";
  typed.typed = true;
  typed.text = "rm -rf /srv/x";
  typed.time = kStart + 5;
  typed.seconds = 5;
  typed.record = 6;
  lines.push_back(typed);
  return lines;
}

struct Case {
  std::string pattern;
  bool regex;
  std::string since;  // "@SECONDS" after the start, or empty
  std::string until;
  bool input;
  // The hits: "TEXT +SECONDS #RECORD", in order.
  std::vector<std::string> hits;
};

double After(const std::string& at) {
  return kStart + std::stod(at.substr(1));
}

}  // namespace

void CheckMomentsOn(trc::IndexDatabase* database, const std::string& path) {
  trc::IndexedRecording recording;
  recording.host = "host";
  recording.path = path;
  recording.fingerprint = "f";
  recording.start = kStart;
  ASSERT_TRUE(database->Begin(recording, 0, false)) << database->error();
  for (const trc::IndexedLine& line : Lines()) {
    ASSERT_TRUE(database->AddLine(line)) << database->error();
  }
  ASSERT_TRUE(database->Commit(recording)) << database->error();

  const std::string command = "$ rm -rf /srv/x";
  const Case cases[] = {
      // The prompt when it stood, the command when its last character did,
      // a part of it when that part did.
      {"$ ", false, "", "", false, {command + " +1.0 #2"}},
      {"rm -rf /srv/x", false, "", "", false, {command + " +7.0 #6"}},
      {"$ r", false, "", "", false, {command + " +6.0 #3"}},
      {"rm -rf", false, "", "", false, {command + " +6.5 #5"}},
      {"m -r[f]", true, "", "", false, {command + " +6.5 #5"}},
      // By the moment: from the second of the typing on, and not before.
      {"rm -rf", false, "@6", "", false, {command + " +6.5 #5"}},
      {"rm -rf", false, "", "@6.4", false, {}},
      {"$ ", false, "@6", "", false, {}},
      {"$ ", false, "", "@1", false, {command + " +1.0 #2"}},
      // A typed line keeps the moment it began.
      {"/srv/x", false, "", "", true,
       {command + " +7.0 #6", "rm -rf /srv/x +5.0 #6"}},
      // NFC on both sides: é found as one character or two, the letters
      // before it from their own record, it from its accent's.
      {"caf\xC3\xA9", false, "", "", false, {"caf\xC3\xA9 ok +9.0 #8"}},
      {"cafe\xCC\x81", false, "", "", false, {"caf\xC3\xA9 ok +9.0 #8"}},
      {"caf", false, "", "", false, {"caf\xC3\xA9 ok +8.0 #7"}},
      {"cafe", false, "", "", false, {}},
      {"\xC3\xA9 o", false, "", "", false, {"caf\xC3\xA9 ok +10.0 #9"}},
      {"f\xC3\xA9", true, "", "", false, {"caf\xC3\xA9 ok +9.0 #8"}},
      {"e\xCC\x81", true, "", "", false, {"caf\xC3\xA9 ok +9.0 #8"}},
      {"\xE1\xBB\x97", false, "", "", false,
       {"x\xE1\xBB\x97y +11.0 #10", "pr\xE1\xBB\x97 +12.0 #11"}},
      {"o\xCC\x82\xCC\x83", false, "", "", false,
       {"x\xE1\xBB\x97y +11.0 #10", "pr\xE1\xBB\x97 +12.0 #11"}},
      {"\xE1\xBB\x97y", true, "", "", false, {"x\xE1\xBB\x97y +11.0 #10"}},
      {"late", false, "@0.4", "@0.4", false, {"zq late +0.4 #15"}},
      {"kill", false, "@6", "", false, {"kill 2 +9.0 #18"}},
      {"kill", false, "", "", false,
       {"kill 1 && sleep +0.5 #16", "kill 2 +9.0 #18"}},
      // An uncertain moment is the least it can be, or whole hours later.
      {"cmd", false, "", "", false, {"# uncertain cmd +90.0 #13"}},
      {"cmd", false, "@3689", "@3691", false, {"# uncertain cmd +90.0 #13"}},
      {"cmd", false, "@3660", "@3680", false, {}},
      {"# ", false, "@3629", "@3631", false, {"# uncertain cmd +30.0 #12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " since " + c.since + " until " + c.until);
    trc::SearchQuery query;
    query.pattern = c.pattern;
    query.regex = c.regex;
    query.input = c.input;
    query.has_since = !c.since.empty();
    if (query.has_since) query.since = After(c.since);
    query.has_until = !c.until.empty();
    if (query.has_until) query.until = After(c.until);
    for (long limit : {0L, 1L}) {
      query.limit = limit;
      std::vector<std::string> hits;
      ASSERT_TRUE(database->Search(query, [&](const trc::SearchHit& hit) {
        hits.push_back(hit.line.text + " +" +
                       std::to_string(hit.line.seconds).substr(
                           0, std::to_string(hit.line.seconds).find('.') + 2) +
                       " #" + std::to_string(hit.line.record));
        EXPECT_NEAR(hit.line.time - kStart, hit.line.seconds, 1e-6);
        return true;
      })) << database->error();
      std::vector<std::string> wanted = c.hits;
      if (limit == 1 && wanted.size() > 1) wanted.resize(1);
      EXPECT_EQ(hits, wanted) << "limit " << limit;
    }
  }

  // The forms of a hit: its line and JSON at the moment, the line in its
  // context (-C) too; the highlight where the composed text matches.
  trc::SearchQuery query;
  query.pattern = "e\xCC\x81 o";
  std::vector<trc::SearchHit> found;
  ASSERT_TRUE(database->Search(query, [&](const trc::SearchHit& hit) {
    found.push_back(hit);
    return true;
  }));
  ASSERT_EQ(found.size(), 1u);
  trc::HitMatcher matcher;
  std::string error;
  ASSERT_TRUE(matcher.Prepare(query, &error)) << error;
  EXPECT_EQ(trc::HitLine(found[0], found[0].line,
                         matcher.Ranges(found[0].line.text), true),
            path + "  1  2024-03-01 08:00:08 (+10.0 s)  #9  caf"
                   "\x1b[1;31m\xC3\xA9 o\x1b[0mk\n");
  EXPECT_NE(trc::HitJson(found[0]).find(
                "\"time\":\"2024-03-01 08:00:08\",\"seconds\":10.0,"
                "\"certain\":true,\"record\":9,\"text\":\"caf\xC3\xA9 ok\"}"),
            std::string::npos)
      << trc::HitJson(found[0]);
  std::vector<trc::IndexedLine> context;
  ASSERT_TRUE(database->Context(found[0], 1, 1,
                                [&](const trc::IndexedLine& line) {
                                  context.push_back(line);
                                }));
  ASSERT_EQ(context.size(), 3u);
  // The stored line is the line as it appeared; the hit knows it.
  EXPECT_EQ(context[1].text, found[0].line.text);
  EXPECT_EQ(context[1].record, found[0].line_record);
  EXPECT_EQ(context[1].time, found[0].line_time);
  EXPECT_EQ(context[1].seconds, 8.0);
}

}  // namespace moments
