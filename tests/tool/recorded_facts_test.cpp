// What trc record stores beside the session, read back through trc: exact
// times within their bounds, who, what and where with the escaping that
// keeps each fact one line, and info --json and --brief over recordings of
// trc record and of hosts without facts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

#ifndef _WIN32

std::vector<std::string> Matching(const std::string& text,
                                  const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : tool::Lines(text)) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

std::string InfoLine(const std::string& out, const std::string& key) {
  for (const std::string& line : tool::Lines(out)) {
    if (line.compare(0, key.size() + 2, "  " + key) == 0) return line;
  }
  return std::string();
}

TEST(RecordedFacts, ExactTimesStayWithinTheirBoundsAndPlaceTheOutput) {
  test::ScratchDirectory scratch;
  const tool::Run record = tool::RunTrc(
      {"record", "-q", "--dir", scratch.path(), "--", "sh", "-c",
       "seq 1 4000; sleep 1.3; seq 1 4000"});
  ASSERT_EQ(record.status, 0) << record.err;
  const std::string path = scratch / "GR000000.trc";
  const std::string bytes = test::ReadFile(path);
  const tool::Run facts = tool::RunTrc({"cat", path, "--tag", "~TF"});
  const std::vector<std::string> times = Matching(facts.out, "TRC-SESSION time=");
  ASSERT_FALSE(times.empty()) << facts.out;
  // The second batch is placed to the millisecond, 1.3 s or more after the
  // first.
  const std::vector<std::string> json =
      tool::Lines(tool::RunTrc({"list", path, "--json"}).out);
  ASSERT_GE(json.size(), 2u);
  auto seconds = [](const std::string& line) {
    const std::size_t at = line.find("\"seconds\": ");
    return std::strtod(line.c_str() + at + 11, nullptr);
  };
  const double span = seconds(json.back()) - seconds(json.front());
  EXPECT_GE(span, 1.2) << json.back();
  // At most one per second of output (the seconds the records span, which
  // a loaded machine makes more), and no more than 2% of the recording.
  EXPECT_LE(times.size(), static_cast<std::size_t>(span) + 2) << facts.out;
  std::size_t taken = 0;
  for (const std::string& line : times) taken += line.size() + 1 + 16 + 2;
  EXPECT_LE(taken * 50, bytes.size());
  // The split of the session's tag is what the command printed.
  std::string printed;
  for (int i = 1; i <= 4000; ++i) printed += std::to_string(i) + "\r\n";
  EXPECT_EQ(tool::RunTrc({"cat", path, "--tag", "1"}).out, printed + printed);
}

TEST(RecordedFacts, WhoWhatAndWhereEachOnOneLine) {
  test::ScratchDirectory scratch;
  const tool::Run record =
      tool::RunTrc({"record", "-q", "--dir", scratch.path(), "--", "sh", "-c",
                    "echo hi; exit 3", "two\nlines", "back\\slash"});
  EXPECT_EQ(record.status, 3) << record.err;
  const std::string path = scratch / "GR000000.trc";
  const std::string facts = tool::RunTrc({"cat", path, "--tag", "~TF"}).out;
  EXPECT_EQ(Matching(facts, "TRC-SESSION command=").size(), 1u) << facts;
  EXPECT_NE(facts.find("TRC-SESSION command=sh -c 'echo hi; exit 3' "
                       "'two\\nlines' 'back\\\\slash'\n"),
            std::string::npos)
      << facts;
  const tool::Run info = tool::RunTrc({"info", path});
  EXPECT_EQ(InfoLine(info.out, "command:"),
            "  command:    sh -c 'echo hi; exit 3' 'two\\nlines' "
            "'back\\\\slash'");
  EXPECT_NE(InfoLine(info.out, "ended:").find("(UTC+8), exit status 3"),
            std::string::npos)
      << info.out;
  EXPECT_NE(InfoLine(info.out, "user:"), "") << info.out;
  EXPECT_NE(InfoLine(info.out, "directory:"), "") << info.out;
  const std::string json = tool::RunTrc({"info", path, "--json"}).out;
  EXPECT_NE(json.find(R"("command": "sh -c 'echo hi; exit 3' 'two\nlines' 'back\\slash'")"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("exit_status": 3)"), std::string::npos) << json;

  // --no-command leaves the command line out; the rest stays.
  test::ScratchDirectory other;
  ASSERT_EQ(tool::RunTrc({"record", "-q", "--no-command", "--dir",
                          other.path(), "--", "echo", "secret"})
                .status,
            0);
  const std::string without =
      tool::RunTrc({"cat", other / "GR000000.trc", "--tag", "~TF"}).out;
  EXPECT_EQ(without.find("command="), std::string::npos) << without;
  EXPECT_EQ(without.find("secret"), std::string::npos) << without;
  EXPECT_NE(without.find("end="), std::string::npos) << without;
}

// A recording of trc record: read on past a head with two zeroed bytes,
// and looked at by the clock time list shows.
TEST(RecordedFacts, ARecordingOfTrcRecordReadsOnPastDamageAndTakesClockTimes) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  // Each line is printed once the one before is in the recording, so that
  // each is a record of its own however slow the machine (the command line
  // is left out of the facts: it names the lines too).
  const std::string script =
      "seen() { until grep -q \"$(printf '%s\\r' \"$1\")\" '" + path +
      "'; do sleep 0.05; done; }; "
      "echo one; seen one; echo two; seen two; echo three";
  ASSERT_EQ(tool::RunTrc({"record", "-q", "--no-command", "--dir",
                          scratch.path(), "--", "sh", "-c", script})
                .status,
            0);
  const std::vector<std::string> listed =
      tool::Lines(tool::RunTrc({"list", path}).out);
  ASSERT_EQ(listed.size(), 3u);
  // The clock time of the last record, as list shows it, is within the
  // session: the screen then shows all three lines.
  const std::string clock = listed[2].substr(listed[2].size() - 8);
  const tool::Run at =
      tool::RunTrc({"screen", path, "--at", clock, "--height", "4"});
  EXPECT_EQ(at.status, 0) << at.err;
  EXPECT_EQ(tool::Lines(at.out),
            (std::vector<std::string>{"one", "two", "three", ""}));
  // The head of the second record loses its direction and dash.
  std::string bytes = test::ReadFile(path);
  const std::size_t second = std::stoul(listed[1].substr(0, 10));
  bytes[second + 3] = '\0';
  bytes[second + 4] = '\0';
  test::WriteFile(path, bytes);
  const tool::Run cat = tool::RunTrc({"cat", path});
  EXPECT_EQ(cat.status, 1);
  EXPECT_EQ(cat.out, "one\r\nthree\r\n");
  const std::vector<std::string> damaged =
      tool::Lines(tool::RunTrc({"list", path}).out);
  ASSERT_EQ(damaged.size(), 3u);
  EXPECT_NE(damaged[1].find("unreadable head: "), std::string::npos) << damaged[1];
}

// Recordings of a directory at a glance, in the order of their start:
// trc record's with its command, hosts' plain, scrambled, damaged and with
// a pause of over an hour, without facts.
TEST(RecordedFacts, BriefSaysEachRecordingOnOneLineInTimeOrder) {
  test::ScratchDirectory scratch;
  ASSERT_EQ(tool::RunTrc({"record", "-q", "--dir", scratch.path(), "--",
                          "echo", "recorded"})
                .status,
            0);  // GR000000.trc, begun now
  test::WriteFile(scratch / "GR001000.trc",
                  HeaderLine("ENCRYPT=1", "2024-03-01 09:00:00") +
                      tool::Scrambled(RecordBytes("2", "R", "abc", "00:00") +
                                      RecordBytes("2", "S", "d", "00:30")));
  test::WriteFile(scratch / "GR002000.trc",
                  HeaderLine("ENCRYPT=0", "2024-03-01 08:00:00") +
                      RecordBytes("1", "R", "ab", "00:00") +
                      RecordBytes("1", "R", "cd", "05:06"));
  const char kDamaged[] = "\xFE\xFF" "1\0\0" "2-00:01\nxx\n\n";
  const std::string damaged(kDamaged, sizeof kDamaged - 1);
  test::WriteFile(scratch / "GR003000.trc",
                  HeaderLine("ENCRYPT=0", "2024-02-01 10:00:00") +
                      RecordBytes("1", "R", "ab", "00:00") +
                      damaged +
                      RecordBytes("1", "R", "cd", "00:02"));
  // The pause in GR002000 hid an hour: the file was written at 09:05:06.
  ASSERT_EQ(std::system(("touch -d '2024-03-01 09:05:06 +0800' '" +
                         scratch / "GR002000.trc" + "'")
                            .c_str()),
            0);
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const tool::Run brief =
        tool::RunTrc({"info", "--brief", scratch.path(), "-j", jobs});
    EXPECT_EQ(brief.status, 1) << brief.err;
    std::vector<std::string> lines = tool::Lines(brief.out);
    ASSERT_EQ(lines.size(), 5u) << brief.out;
    EXPECT_EQ(lines[0].substr(0, 4), "FILE") << lines[0];
    lines.erase(lines.begin());
    // The columns are aligned to the widest cell, the user's name of the
    // recorded one among them: its fields, then.
    using Fields = std::vector<std::string>;
    EXPECT_EQ(tool::Fields(lines[0]),
              (Fields{scratch / "GR003000.trc", "2024-02-01", "10:00:00",
                      "0:00:02", "1", "2", "4", "1", "-", "-", "-", "-"}));
    EXPECT_EQ(tool::Fields(lines[1]),
              (Fields{scratch / "GR002000.trc", "2024-03-01", "08:00:00",
                      "1:05:06", "1", "2", "4", "0", "-", "-", "-", "-"}));
    EXPECT_EQ(tool::Fields(lines[2]),
              (Fields{scratch / "GR001000.trc", "2024-03-01", "09:00:00",
                      "0:00:30", "2", "2", "4", "0", "-", "-", "-", "-"}));
    EXPECT_EQ(lines[3].substr(0, scratch.path().size() + 17),
              scratch / "GR000000.trc  20");
    EXPECT_EQ(lines[3].substr(lines[3].size() - 15), "  echo recorded");
    const std::vector<std::string> json = tool::Lines(
        tool::RunTrc({"info", "--brief", "--json", scratch.path(), "-j", jobs})
            .out);
    ASSERT_EQ(json.size(), 4u);
    EXPECT_NE(json[1].find(R"("duration_seconds": 3906, "duration_certain": true)"),
              std::string::npos)
        << json[1];
  }
  // Without the modification time that proves it, the hour is uncertain.
  ASSERT_EQ(std::system(("touch '" + scratch / "GR002000.trc" + "'").c_str()), 0);
  const std::vector<std::string> lines =
      tool::Lines(tool::RunTrc({"info", "--brief", scratch / "GR002000.trc"}).out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("  0:05:06?  "), std::string::npos) << lines[1];
}

#endif

}  // namespace
