// trc info: what a summary says of a recording, sound or damaged, plain or
// scrambled, and the exit status over several files; --brief over a tree
// of directories, its header, user and host; the end when none was
// recorded; durations to the tenth where the times are exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/fifos_and_links.h"
#endif
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

TEST(TrcInfo, SummarisesEachRecording) {
  test::ScratchDirectory scratch;
  const std::string sound = scratch / "GR000000.trc";
  test::WriteFile(sound, HeaderLine("ENCRYPT=1") +
                             tool::Scrambled(RecordBytes("1", "R", "$ ", "59:58") +
                                             RecordBytes("1", "S", "ls\r", "00:30") +
                                             RecordBytes("2", "R", "abcd", "01:10") +
                                             RecordBytes("1", "R", "x", "01:12")));
  const std::string damaged = scratch / "GR001000.trc";
  test::WriteFile(damaged, "TRVERSION=x\n\n" + RecordBytes("", "R", "ab") +
                               RecordBytes("1", "R", "abcdef", "05:07", "3"));
  tool::Run run = tool::RunTrc({"info", sound, damaged});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(tool::Lines(run.out),
            (std::vector<std::string>{
                sound,
                "  kind:       recording, scrambled (ENCRYPT=1)",
                "  started:    2024-03-01 07:59:58 (UTC+8)",
                "  runs for:   about 1 min 14 s, from the first record to the last",
                "  records:    4 records, 10 bytes of data",
                "    tag 1      R  2 records, 3 bytes",
                "    tag 1      S  1 record, 3 bytes",
                "    tag 2      R  1 record, 4 bytes",
                "  terminal:   not recorded",
                "  damage:     none",
                "",
                damaged,
                "  kind:       recording, no ENCRYPT= flag (read as "
                "unscrambled)",
                "  started:    unknown (no TIME= in the header line)",
                "  runs for:   about 0 s, from the first record to the last",
                "  records:    2 records, 8 bytes of data",
                "    tag (none) R  1 record, 2 bytes",
                "    tag 1      R  1 record, 6 bytes",
                "  terminal:   not recorded",
                "  damage:     1 damaged place (see trc list " + damaged + ")",
            }));

  tool::Run with_missing = tool::RunTrc({"info", sound, scratch / "none.trc"});
  EXPECT_EQ(with_missing.status, 2);
  EXPECT_EQ(tool::Lines(with_missing.err).size(), 1u) << with_missing.err;
  EXPECT_EQ(tool::RunTrc({"info"}).status, 2);
}

// The terminal that trc record stored beside the session: its size at the
// start, its resizes and its encoding; the facts records are no session data.
TEST(TrcInfo, SaysTheRecordedTerminal) {
  auto facts = [](const std::string& line, const char* time) {
    return RecordBytes("~TF", "R", line + "\n", time);
  };
  struct Case {
    const char* name;
    std::string facts_before;
    std::string facts_after;
    const char* terminal;
  };
  const Case cases[] = {
      {"size and encoding",
       facts("TRC-SESSION columns=100 rows=30 encoding=UTF-8 tag=1", "00:00"),
       "", "100x30 at the start, encoding UTF-8"},
      {"resized twice",
       facts("TRC-SESSION columns=100 rows=30 encoding=GBK tag=1", "00:00"),
       facts("TRC-SESSION columns=90 rows=24 tag=1", "00:01") +
           facts("TRC-SESSION columns=72 rows=20 tag=1", "00:02"),
       "100x30 at the start, 2 resizes (last 72x20), encoding GBK"},
      {"no terminal, only the encoding",
       facts("TRC-SESSION encoding=UTF-8 tag=1", "00:00"), "",
       "encoding UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, HeaderLine() + c.facts_before +
                              RecordBytes("1", "R", "hello", "00:00") +
                              c.facts_after);
    tool::Run run = tool::RunTrc({"info", path});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = tool::Lines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "    tag 1      R  1 record, 5 bytes"),
              lines.end())
        << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("  terminal:   ") + c.terminal),
              lines.end())
        << run.out;
    EXPECT_EQ(run.out.find("~TF"), std::string::npos) << run.out;
  }
}

// A facts record of trc record, in the minute:second mmss.
std::string Fact(const std::string& line, const std::string& mmss) {
  return RecordBytes("~TF", "R", "TRC-SESSION " + line + "\n", mmss);
}

// The JSON member "key": value, as info writes it.
std::string Member(const std::string& key, const std::string& value) {
  return "\"" + key + "\": " + value;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool HasLine(const std::string& text, const std::string& line) {
  const std::vector<std::string> lines = tool::Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The session's end, said in the full form, the brief's END column and
// JSON's end_recorded: recorded, cut short (facts without an end), or not
// known (no facts: a host's recording).
TEST(TrcInfo, SaysWhenNoEndWasRecorded) {
  struct Case {
    const char* name;
    std::string facts_after;  // after the session's one record
    bool with_facts;
    const char* ended;  // the full form's line; null: none
    const char* mark;   // the brief's END
    const char* json;   // end_recorded
  };
  const Case cases[] = {
      {"ended", Fact("end=2024-03-01T00:00:04.250Z exit=3", "00:04"), true,
       "  ended:      2024-03-01 08:00:04.250 (UTC+8), exit status 3",
       "recorded", "true"},
      {"cut short", "", true,
       "  ended:      not recorded (cut short, or still recording)",
       "missing", "false"},
      {"cut short after a resize", Fact("columns=90 rows=20 tag=1", "00:03"),
       true, "  ended:      not recorded (cut short, or still recording)",
       "missing", "false"},
      {"no facts", "", false, nullptr, "-", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(
        path, HeaderLine() +
                  (c.with_facts
                       ? Fact("columns=80 rows=24 encoding=UTF-8 "
                              "start=2024-02-29T23:59:58.000Z tag=1",
                              "59:58")
                       : std::string()) +
                  RecordBytes("1", "R", "hello", "00:00") + c.facts_after);
    const tool::Run full = tool::RunTrc({"info", path});
    EXPECT_EQ(full.status, 0) << full.err;
    if (c.ended != nullptr) {
      EXPECT_TRUE(HasLine(full.out, c.ended)) << full.out;
    } else {
      EXPECT_FALSE(Has(full.out, "ended:")) << full.out;
    }
    const tool::Run brief = tool::RunTrc({"info", "--brief", path});
    EXPECT_EQ(brief.status, 0) << brief.err;
    const std::vector<std::string> lines = tool::Lines(brief.out);
    ASSERT_EQ(lines.size(), 2u) << brief.out;
    const std::vector<std::string> header = tool::Fields(lines[0]);
    const std::vector<std::string> row = tool::Fields(lines[1]);
    ASSERT_EQ(header.size(), 11u);
    ASSERT_EQ(row.size(), 12u) << lines[1];  // the start is two words
    EXPECT_EQ(header[7], "END");
    EXPECT_EQ(row[8], c.mark);
    for (const char* form : {"--json", "--brief"}) {
      const std::vector<std::string> args =
          std::string(form) == "--json"
              ? std::vector<std::string>{"info", "--json", path}
              : std::vector<std::string>{"info", "--brief", "--json", path};
      const tool::Run json = tool::RunTrc(args);
      EXPECT_TRUE(Has(json.out, Member("end_recorded", c.json) + "}"))
          << json.out;
    }
  }
}

// The time from the first record to the last: to the nearest tenth where
// trc's time facts give both records' times to the millisecond, else the
// whole seconds of the heads, and "about" so in the full form.
TEST(TrcInfo, SaysDurationsToTheTenthWhereTheTimesAreExact) {
  struct Case {
    const char* name;
    const char* first_time;  // the time fact before the first record (UTC)
    const char* last_time;   // before the last; null: none
    const char* last_mmss;
    const char* runs_for;
    const char* clock;     // the brief's DURATION
    const char* duration;  // JSON's duration
    const char* exact;     // and duration_exact
  };
  const Case cases[] = {
      {"2.2 s exact", "2024-02-29T23:59:58.300Z", "2024-03-01T00:00:00.500Z",
       "00:00", "2.2 s", "0:00:02.2", "2.2", "true"},
      {"2.249 s is 2.2", "2024-02-29T23:59:58.300Z",
       "2024-03-01T00:00:00.549Z", "00:00", "2.2 s", "0:00:02.2", "2.2",
       "true"},
      {"2.25 s is 2.3", "2024-02-29T23:59:58.300Z", "2024-03-01T00:00:00.550Z",
       "00:00", "2.3 s", "0:00:02.3", "2.3", "true"},
      {"a minute", "2024-02-29T23:59:58.300Z", "2024-03-01T00:00:58.300Z",
       "00:58", "1 min 00.0 s", "0:01:00.0", "60.0", "true"},
      {"a whole minute and more", "2024-02-29T23:59:58.300Z",
       "2024-03-01T00:01:03.600Z", "01:03", "1 min 05.3 s", "0:01:05.3",
       "65.3", "true"},
      {"the heads' whole seconds", nullptr, nullptr, "00:00", "about 2 s",
       "0:00:02", "2", "false"},
      {"only the first exact", "2024-02-29T23:59:58.300Z", nullptr, "00:00",
       "about 2 s", "0:00:02", "2", "false"},
      {"only the last exact", nullptr, "2024-03-01T00:00:00.500Z", "00:00",
       "about 3 s", "0:00:03", "3", "false"},
      // A pause that may hide an hour (the file was written now): the
      // least it can be, 307.7 s, in whole seconds.
      {"uncertain", "2024-02-29T23:59:58.300Z", nullptr, "05:06",
       "uncertain: at least 5 min 07 s", "0:05:07?", "307", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    std::string bytes = HeaderLine();
    if (c.first_time != nullptr) {
      bytes += Fact(std::string("time=") + c.first_time, "59:58");
    }
    bytes += RecordBytes("1", "R", "one", "59:58");
    if (c.last_time != nullptr) {
      bytes += Fact(std::string("time=") + c.last_time, c.last_mmss);
    }
    bytes += RecordBytes("1", "R", "two", c.last_mmss);
    test::WriteFile(path, bytes);
    const tool::Run full = tool::RunTrc({"info", path});
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_TRUE(HasLine(full.out, std::string("  runs for:   ") + c.runs_for +
                                      ", from the first record to the last"))
        << full.out;
    const tool::Run brief = tool::RunTrc({"info", "--brief", path});
    const std::vector<std::string> lines = tool::Lines(brief.out);
    ASSERT_EQ(lines.size(), 2u) << brief.out;
    EXPECT_EQ(tool::Fields(lines[1])[3], c.clock) << lines[1];
    const tool::Run json = tool::RunTrc({"info", "--brief", "--json", path});
    EXPECT_TRUE(Has(json.out, Member("duration", c.duration) + ", " +
                                  Member("duration_exact", c.exact)))
        << json.out;
  }
}

#ifndef _WIN32

// A column is as wide as its widest cell on a terminal: a CJK character
// takes two columns, one outside the first plane one, whatever its bytes. (The Windows build names files
// in the system's code page: natively only.)
TEST(TrcInfo, BriefAlignsItsColumnsAsATerminalShowsThem) {
  test::ScratchDirectory scratch;
  const std::string wide = scratch / "\xE5\xBD\x95";  // U+5F55, two columns
  const std::string narrow = scratch / "ab";
  const std::string four = scratch / "\xF0\x90\x80\x80x";  // U+10000, one
  test::MakeDirectory(wide);
  test::MakeDirectory(narrow);
  test::MakeDirectory(four);
  const std::string recording = HeaderLine() + RecordBytes("1", "R", "x");
  test::WriteFile(wide + "/GR000001.trc", recording);
  test::WriteFile(narrow + "/GR000002.trc", recording);
  test::WriteFile(four + "/GR000003.trc", recording);
  const tool::Run brief = tool::RunTrc({"info", "--brief", scratch.path()});
  EXPECT_EQ(brief.status, 0) << brief.err;
  const std::vector<std::string> lines = tool::Lines(brief.out);
  ASSERT_EQ(lines.size(), 4u) << brief.out;
  // Each DIR named stands for its own; a FILE named too is shown once.
  EXPECT_EQ(
      tool::Lines(tool::RunTrc({"info", "--brief", narrow, wide}).out).size(),
      3u);
  EXPECT_EQ(tool::Lines(tool::RunTrc({"info", "--brief", narrow,
                                      narrow + "/GR000002.trc"})
                            .out)
                .size(),
            2u);
  // Of one start, in the walk's order: "ab" before the wide name.
  EXPECT_EQ(lines[1].substr(0, narrow.size() + 16),
            narrow + "/GR000002.trc  2") << brief.out;
  EXPECT_EQ(lines[2].substr(0, wide.size() + 16),
            wide + "/GR000001.trc  2") << brief.out;
  EXPECT_EQ(lines[3].substr(0, four.size() + 16),
            four + "/GR000003.trc  2") << brief.out;
}

// Runs trc as a user the permissions of a directory bind: root, which
// reads every directory, without the capabilities that let it. False when
// that cannot be had here.
bool RunBoundByPermissions(const std::vector<std::string>& args,
                           const std::string& scratch, tool::Run* run) {
  if (geteuid() != 0) {
    *run = tool::RunTrc(args);
    return true;
  }
  std::string line = "exec setpriv --bounding-set=-dac_override,"
                     "-dac_read_search '" TRC_PATH "'";
  for (const std::string& arg : args) line += " '" + arg + "'";
  line += " >'" + scratch + "/out' 2>'" + scratch + "/err'";
  run->status = test::RunShell(line);
  run->out = test::ReadFile(scratch + "/out");
  run->err = test::ReadFile(scratch + "/err");
  return run->status != 127 && !Has(run->err, "setpriv:");
}

// --brief of a tree of directories finds what trc index finds: the
// recordings in it and below it, an empty directory, a split's outputs,
// a FIFO and a file that bear a recording's name but hold none passed
// over, a directory that cannot be read said. A header line names the columns, aligned to their widest cell;
// JSON says the same of each.
TEST(TrcInfo, BriefReadsATreeOfDirectoriesWithAHeaderUserAndHost) {
  test::ScratchDirectory scratch;
  const std::string root = scratch / "rec";
  const std::string locked = root + "/locked";
  for (const std::string& directory :
       {root, root + "/a", root + "/a/b", root + "/empty", locked}) {
    test::MakeDirectory(directory);
  }
  // Written by trc record: the who and the end.
  test::WriteFile(
      root + "/GR000001.trc",
      HeaderLine("ENCRYPT=0", "2024-03-01 08:00:00") +
          Fact("columns=80 rows=24 encoding=UTF-8 "
               "start=2024-03-01T00:00:00.000Z tag=1",
               "00:00") +
          Fact("command=vim notes", "00:00") + Fact("user=alice", "00:00") +
          Fact("host=box.example", "00:00") +
          RecordBytes("1", "R", "hello", "00:00") +
          Fact("time=2024-03-01T00:00:02.200Z", "00:02") +
          RecordBytes("1", "R", "x", "00:02") +
          Fact("end=2024-03-01T00:00:03.000Z exit=0", "00:03"));
  // A host's, two levels down: no facts.
  test::WriteFile(root + "/a/b/GR000002.trc",
                  HeaderLine("ENCRYPT=0", "2024-03-01 07:00:00") +
                      RecordBytes("1", "R", "ab", "00:00") +
                      RecordBytes("2", "S", "c", "00:59"));
  // One level down, cut short: a user, no host.
  test::WriteFile(root + "/a/gr000003.TRC",
                  HeaderLine("ENCRYPT=0", "2024-03-01 09:00:00") +
                      Fact("start=2024-03-01T01:00:00.000Z tag=1", "00:00") +
                      Fact("user=bob", "00:00") +
                      RecordBytes("1", "R", "abc", "00:00"));
  test::WriteFile(root + "/a/GR000004.trc", "no recording at all\n");
  // The directory named after a recording beside it holds its split's
  // outputs: left out, whatever it holds.
  test::MakeDirectory(root + "/GR000001");
  test::WriteFile(root + "/GR000001/GR000006.trc",
                  HeaderLine() + RecordBytes("1", "R", "output", "00:00"));
  test::WriteFile(root + "/a/notes.txt", "TIME=nothing\n");
  // No file to read, though named as one: not even opened.
  test::Fifo fifo(root + "/a/GR000007.trc");
  ASSERT_TRUE(fifo.made());
  test::WriteFile(locked + "/GR000005.trc",
                  HeaderLine() + RecordBytes("1", "R", "hidden", "00:00"));
  // The scratch directory is the test's own: the runner must pass it.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  struct Locked {
    explicit Locked(const std::string& path) : path_(path) {
      chmod(path_.c_str(), 0);
    }
    ~Locked() { chmod(path_.c_str(), 0755); }
    std::string path_;
  } lock(locked);

  tool::Run brief;
  if (!RunBoundByPermissions({"info", "--brief", root}, scratch.path(),
                             &brief)) {
    GTEST_SKIP() << "trc cannot be run bound by permissions here";
  }
  EXPECT_EQ(brief.status, 2) << brief.err;
  EXPECT_EQ(brief.err, "trc info: cannot read the directory '" + locked +
                           "': Permission denied\n");
  const std::string a = root + "/a/b/GR000002.trc";
  const std::string b = root + "/GR000001.trc";
  const std::string c = root + "/a/gr000003.TRC";
  const std::string pad(a.size() - b.size(), ' ');
  const std::string pad_c(a.size() - c.size(), ' ');
  EXPECT_EQ(tool::Lines(brief.out),
            (std::vector<std::string>{
                "FILE" + std::string(a.size() - 4, ' ') +
                    "  START                DURATION   TAGS  RECORDS  BYTES  "
                    "DAMAGE  END       USER   HOST         COMMAND",
                a + "  2024-03-01 07:00:00  0:00:59    1,2         2      3  "
                    "     0  -         -      -            -",
                b + pad +
                    "  2024-03-01 08:00:00  0:00:02.2  1           2      6  "
                    "     0  recorded  alice  box.example  vim notes",
                c + pad_c +
                    "  2024-03-01 09:00:00  0:00:00.0  1           1      3  "
                    "     0  missing   bob    -            -",
            }));

  // JSON: the same fields of each, in the same order.
  tool::Run json;
  ASSERT_TRUE(RunBoundByPermissions({"info", "--brief", "--json", root},
                                    scratch.path(), &json));
  EXPECT_EQ(json.status, 2);
  const std::vector<std::string> objects = tool::Lines(json.out);
  ASSERT_EQ(objects.size(), 3u) << json.out;
  struct Expected {
    std::string file, start, records, bytes, command, tags, user, host,
        duration, exact, end;
  };
  const Expected expected[] = {
      {a, "2024-03-01 07:00:00", "2", "3", "null", "[\"1\", \"2\"]", "null",
       "null", "59", "false", "null"},
      {b, "2024-03-01 08:00:00", "2", "6", "\"vim notes\"", "[\"1\"]",
       "\"alice\"", "\"box.example\"", "2.2", "true", "true"},
      {c, "2024-03-01 09:00:00", "1", "3", "null", "[\"1\"]", "\"bob\"",
       "null", "0.0", "true", "false"},
  };
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.file);
    const std::string& object = objects[i];
    EXPECT_EQ(object.substr(0, 11 + e.file.size()),
              "{" + Member("file", "\"" + e.file + "\""));
    for (const std::string& member :
         {Member("start", "\"" + e.start + "\""),
          Member("records", e.records) + ", " + Member("bytes", e.bytes) +
              ", " + Member("damage", "0") + ", " +
              Member("command", e.command) + ", " + Member("tags", e.tags) +
              ", " + Member("user", e.user) + ", " + Member("host", e.host) +
              ", " + Member("duration", e.duration) + ", " +
              Member("duration_exact", e.exact) + ", " +
              Member("end_recorded", e.end) + "}"}) {
      EXPECT_TRUE(Has(object, member)) << object << "\n" << member;
    }
  }

#ifdef TRC_HAVE_INDEX
  // trc index walks it alike; the directory it could not read counted
  // once, another DIR after it.
  tool::Run index;
  ASSERT_TRUE(RunBoundByPermissions(
      {"index", "--db", scratch / "index.db", root, root + "/empty"},
      scratch.path(), &index));
  EXPECT_EQ(index.status, 2) << index.err;
  const std::vector<std::string> said = tool::Lines(index.err);
  ASSERT_EQ(said.size(), 2u) << index.err;
  EXPECT_EQ(said[0], "trc index: cannot read the directory '" + locked +
                         "': Permission denied");
  EXPECT_TRUE(Has(said[1], " indexed (")) << said[1];
  EXPECT_TRUE(Has(said[1], ", 1 not readable, in ")) << said[1];
#endif

  // A tree with no recording in it: the header alone.
  const tool::Run empty = tool::RunTrc({"info", "--brief", root + "/empty"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(tool::Lines(empty.out).size(), 1u) << empty.out;
  EXPECT_EQ(empty.out.substr(0, 4), "FILE");
}

#endif

}  // namespace
