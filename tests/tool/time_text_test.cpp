// Times as people write them, through trc play --from: seconds, m:ss,
// h:mm:ss and the clock times list and info show; a time past the end is
// an error that says when the session ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

// Begun at 07:59:58: records 2 s, 3 s and 4 s from the header's time.
std::string Session() {
  return HeaderLine() + RecordBytes("1", "R", "one ", "00:00") +
         RecordBytes("1", "R", "two ", "00:01") +
         RecordBytes("1", "R", "three", "00:02");
}

TEST(TimeText, PlayFromWritesWhatCameBeforeAtOnceAndPlaysOn) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, Session());
  for (const char* from : {"3", "0:03", "0:00:03", "08:00:01",
                           "2024-03-01 08:00:01", "2024-03-01T08:00:01"}) {
    SCOPED_TRACE(from);
    const tool::Run run =
        tool::RunTrc({"play", path, "--from", from, "-s", "1000"});
    EXPECT_EQ(run.status, 0) << run.err;
    // From a cleared screen: the cursor homed, the screen erased.
    EXPECT_EQ(run.out, "\x1b[H\x1b[2Jone two three");
  }
  const tool::Run past = tool::RunTrc({"play", path, "--from", "0:05"});
  EXPECT_EQ(past.status, 2);
  EXPECT_EQ(past.out, "");
  EXPECT_EQ(past.err,
            "trc play: --from '0:05' is past the end: the session ends at "
            "0:04 (2024-03-01 08:00:02 UTC+8)\n");
  for (const char* wrong : {"x", "1:5", "1:60", "-1", "1:00:00:00", ""}) {
    SCOPED_TRACE(wrong);
    const tool::Run run = tool::RunTrc({"play", path, "--from", wrong});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--from takes seconds, m:ss"), std::string::npos)
        << run.err;
  }
}

#ifndef _WIN32
// trc screen replays through libvterm: the native build only.

// The records trc screen --at is run on, 2, 3 and 4 s after the header's
// time: as heads time them, with trc record's end stored on a whole second
// 2 s after the last, or with the second placed exactly 3.5 s in.
enum class Timed { kByHeads, kEnded, kExact };

struct TimeCase {
  Timed timed;
  const char* header_time;
  const char* at;
  int status;
  const char* shown;  // the screen's line, or a part of the error
};

void Expect(const TimeCase& c) {
  const Timed timed = c.timed;
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  std::string bytes = HeaderLine("ENCRYPT=0", c.header_time);
  if (timed != Timed::kByHeads) {
    bytes += RecordBytes("~TF", "R",
                         "TRC-SESSION columns=80 rows=24 encoding=UTF-8 "
                         "tag=1\n",
                         "59:58");
  }
  bytes += RecordBytes("1", "R", "one ", "00:00");
  if (timed == Timed::kExact) {
    bytes += RecordBytes("~TF", "R",
                         "TRC-SESSION time=2024-03-01T00:00:01.500Z\n",
                         "00:01");
  }
  bytes += RecordBytes("1", "R", "two ", "00:01") +
           RecordBytes("1", "R", "three", "00:02");
  if (timed == Timed::kEnded) {
    bytes += RecordBytes("~TF", "R",
                         "TRC-SESSION end=2024-03-01T00:00:04.000Z exit=0\n",
                         "00:04");
  }
  test::WriteFile(path, bytes);
  const tool::Run run =
      tool::RunTrc({"screen", path, "--at", c.at, "--height", "1"});
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.status == 0) {
    EXPECT_EQ(run.out, std::string(c.shown) + "\n");
  } else {
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
  }
}

// Each form's bounds, by what trc screen --at shows: the line holds the
// records up to the moment the text names.
TEST(TimeText, EachFormNamesItsMomentOrSaysWhyNot) {
  const Timed heads = Timed::kByHeads;
  const TimeCase cases[] = {
      // Seconds and m:ss from the header's time: the records lie at 2, 3
      // and 4 s.
      {heads, "2024-03-01 07:59:58", "3", 0, "one two"},
      {heads, "2024-03-01 07:59:58", "2.999", 0, "one"},
      {heads, "2024-03-01 07:59:58", "0:03", 0, "one two"},
      // A clock time names the end of its second, the last one included.
      {heads, "2024-03-01 07:59:58", "08:00:00", 0, "one"},
      {heads, "2024-03-01 07:59:58", "08:00:02", 0, "one two three"},
      {heads, "2024-03-01 07:59:58", "08:00:03", 2, "is past the end"},
      {heads, "2024-03-01 07:59:58", "2024-03-01 08:00:01", 0, "one two"},
      // The first second is the session's, before any record.
      {heads, "2024-03-01 07:59:58", "2024-03-01 07:59:58", 0, ""},
      // Over midnight, the first time the clock shows it.
      {heads, "2024-03-01 23:59:58", "00:00:01", 0, "one two"},
      // Not a clock time: hour 24 is h:mm:ss from the start; one before
      // the start is not the clock's either.
      {heads, "2024-03-01 07:59:58", "24:00:00", 2, "is past the end"},
      {heads, "2024-03-01 23:59:58", "24:00:00", 2, "is past the end"},
      {heads, "2024-03-01 07:59:58", "07:59:57", 2, "is past the end"},
      {heads, "2024-03-01 07:59:58", "2024-03-01 07:59:57", 2,
       "is before the session starts"},
      // No form: a fraction before the last field, hour 24 in a date.
      {heads, "2024-03-01 07:59:58", "1.5:30", 2, "--at takes seconds"},
      {heads, "2024-03-01 07:59:58", "2024-03-01 24:00:00", 2,
       "--at takes seconds"},
      // A clock time that names the end stored is in the session.
      {Timed::kEnded, "2024-03-01 07:59:58", "08:00:04", 0, "one two three"},
      {Timed::kEnded, "2024-03-01 07:59:58", "08:00:05", 2, "is past the end"},
      // The second record at 3.5 s: seconds name their moment, a clock time
      // and a date the end of their second; an hour of one digit is no
      // clock time.
      {Timed::kExact, "2024-03-01 07:59:58", "3", 0, "one"},
      {Timed::kExact, "2024-03-01 07:59:58", "3.5", 0, "one two"},
      {Timed::kExact, "2024-03-01 07:59:58", "08:00:01", 0, "one two"},
      {Timed::kExact, "2024-03-01 07:59:58", "2024-03-01 08:00:01", 0,
       "one two"},
      {Timed::kExact, "2024-03-01 07:59:58", "8:00:01", 2, "is past the end"},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(std::string(c.header_time) + ", --at " + c.at + ", timed " +
                 std::to_string(static_cast<int>(c.timed)));
    Expect(c);
  }
}

#endif  // _WIN32

TEST(TimeText, AClockTimeNeedsTheHeadersTime) {

  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, "TRVERSION=x|ENCRYPT=0\n\n" +
                            RecordBytes("1", "R", "a", "10:00") +
                            RecordBytes("1", "R", "b", "10:30"));
  // Without a time in the header, a time counts from the first record.
  EXPECT_EQ(tool::RunTrc({"play", path, "--from", "0:30"}).status, 0);
  const tool::Run run =
      tool::RunTrc({"play", path, "--from", "2024-03-01 08:00:00"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("the header line has no time"), std::string::npos)
      << run.err;
}

}  // namespace
