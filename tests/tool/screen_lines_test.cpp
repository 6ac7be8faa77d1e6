// The screen model through trc export --format text: every line that stood
// on the screen, once, whatever took it away (clear, reset, a scroll
// region, a resize, a full-screen program), on host-made recordings
// without facts (UTF-8 and GBK) and on sessions trc record made; and no
// control sequence or size in a recording crashes or bloats it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

#ifndef _WIN32

namespace {

using tool::HeaderLine;
using tool::RecordBytes;
using Lines = std::vector<std::string>;

const std::string kEscape = "\x1b";
const std::string kSession80x24 =
    "TRC-SESSION columns=80 rows=24 encoding=UTF-8 tag=1";

// Records of tag 1, one second apart from the header's time on; a piece
// that begins with "TRC-SESSION" is a facts record.
std::string Recording(const std::vector<std::string>& pieces) {
  std::string bytes = HeaderLine();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    char time[8];
    std::snprintf(time, sizeof time, "00:%02d", static_cast<int>(i % 60));
    if (pieces[i].rfind("TRC-SESSION", 0) == 0) {
      bytes += RecordBytes("~TF", "R", pieces[i] + "\n", time);
    } else {
      bytes += RecordBytes("1", "R", pieces[i], time);
    }
  }
  return bytes;
}

std::vector<std::string> Repeated(const std::string& format, int count) {
  std::vector<std::string> pieces;
  for (int i = 0; i < count; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), i);
    pieces.push_back(text);
  }
  return pieces;
}

std::string Times(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

std::vector<std::string> Joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

struct TranscriptCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> options;  // beside --format text
  Lines lines;                       // the whole transcript
};

std::vector<TranscriptCase> Cases() {
  const std::string& e = kEscape;
  std::vector<TranscriptCase> cases = {
      {"clear wipes the screen: what it wiped is given, in order",
       {"$ echo AUDIT-MARKER\r\nAUDIT-MARKER\r\n$ ", "clear\r\n",
        e + "[H" + e + "[2J$ ", "echo done\r\ndone\r\n$ "},
       {},
       {"$ echo AUDIT-MARKER", "AUDIT-MARKER", "$ clear", "$ echo done", "done",
        "$"}},
      {"reset wipes the screen",
       {"before reset\r\n", e + "c", "after\r\n"},
       {},
       {"before reset", "after"}},
      {"erase in line and in display",
       {"one\r\ntwo\r\nthree", e + "[2K", e + "[1;1H" + e + "[J"},
       {},
       {"three", "one", "two"}},
      {"an emulator reads AUDIT where the bytes never spell it",
       {"AUDXX\b\bIT\r\n$ "},
       {},
       {"AUDIT", "$"}},
      {"a line overwritten later by other text is given before it",
       {"first text\r\nnext\r\n", e + "[1;1Hother"},
       {},
       {"first text", "other text", "next"}},
      {"a progress bar redrawing one line gives each step that stood",
       Joined(Joined({"$ get\r\n"}, Repeated("\rProgress %d0%%", 11)), {"\r\n$ "}),
       {},
       Joined(Repeated("Progress %d0%%", 10), {"$ get", "Progress 100%", "$"})},
      {"a progress bar that clears its line before each step",
       Joined(Joined({"$ get\r\n"}, Repeated("\r" + e + "[K[step %d]", 5)),
              {"\r\n$ "}),
       {},
       Joined(Repeated("[step %d]", 4), {"$ get", "[step 4]", "$"})},
      {"typing a command gives it once, not its prefixes",
       {"$ ", "l", "s", " ", "-", "l", "\r\n", "total 0\r\n$ "},
       {},
       {"$ ls -l", "total 0", "$"}},
      {"lines printed in a scroll region below the top row",
       Joined({e + "[2;5r" + e + "[5;1H"}, Repeated("line %d\r\n", 8)),
       {"--width", "20", "--height", "5"},
       {"line 0", "line 1", "line 2", "line 3", "line 4", "line 5", "line 6",
        "line 7"}},
      {"a reverse index scrolls the bottom row off",
       {"top\r\nmiddle\r\nbottom", e + "[H" + e + "M"},
       {"--width", "20", "--height", "3"},
       {"bottom", "top", "middle"}},
      {"a soft-wrapped line is one line",
       {std::string(90, 'x') + "0123456789\r\n$ "},
       {},
       {std::string(90, 'x') + "0123456789", "$"}},
      {"a soft-wrapped line that scrolled off is one line",
       Joined({std::string(90, 'z') + "0123456789\r\n"},
              Repeated("n%d\r\n", 24)),
       {},
       Joined({std::string(90, 'z') + "0123456789"}, Repeated("n%d", 24))},
      {"the text a narrower window cut off is given, and what is left stands",
       {"TRC-SESSION columns=120 rows=24 encoding=UTF-8 tag=1",
        std::string(90, 'y') + "0123456789\r\n$ ",
        "TRC-SESSION columns=80 rows=24 tag=1", "ls\r\n$ "},
       {},
       {std::string(90, 'y') + "0123456789", std::string(80, 'y'), "$ ls", "$"}},
      {"rows cut off when the window grows shorter",
       {"TRC-SESSION columns=20 rows=4 encoding=UTF-8 tag=1",
        "a\r\nb\r\nc\r\nd", "TRC-SESSION columns=20 rows=2 tag=1"},
       {},
       {"a", "b", "c", "d"}},
      {"top-like repaints give each text a row showed, once while it stands",
       {"$ top\r\n", e + "[?1049h" + e + "[H" + e + "[2J",
        e + "[Htop - header\r\n  load 1\r\n  idle" + e + "[K",
        e + "[Htop - header\r\n  load 2\r\n  idle" + e + "[K",
        e + "[Htop - header\r\n  load 1\r\n  idle" + e + "[K",
        e + "[Htop - header\r\n  load 3\r\n  idle" + e + "[K",
        e + "[?1049l$ "},
       {},
       {"  load 1", "  load 2", "  load 1", "top - header", "  load 3", "  idle",
        "$ top", "$"}},
      {"an editor's alternate screen, and the shell around it",
       {"$ vi f\r\n",
        e + "[?1049h" + e + "[H" + e + "[2Jfirst line of f\r\nsecond" + e +
            "[24;1H\"f\" 2L",
        e + "[2;7H more", e + "[?1049l$ echo after\r\nafter\r\n$ "},
       {},
       {"first line of f", "second more", "\"f\" 2L", "$ vi f", "$ echo after",
        "after", "$"}},
      {"an editor's alternate screen of ?47 leaves the cursor where it was",
       {"$ vi f\r\n",
        e + "[?47h" + e + "[H" + e + "[2Jfirst line of f\r\nsecond",
        e + "[2;7H more", e + "[?47l$ echo after\r\n"},
       {},
       {"first line of f", "second more", "$ vi f", "           $ echo after"}},
      {"an editor's alternate screen of ?1047 leaves the cursor where it was",
       {"$ vi f\r\n",
        e + "[?1047h" + e + "[H" + e + "[2Jfirst line of f\r\nsecond",
        e + "[2;7H more", e + "[?1047l$ echo after\r\n"},
       {},
       {"first line of f", "second more", "$ vi f", "           $ echo after"}},
      {"spaces written over text in the record that wrote it: only what "
       "stood once the record was in",
       {"abcdef\rxy    \n"},
       {},
       {"xy"}},
      {"spaces written over text a record before: both texts, no mixture",
       {"abcdef", "\rxy    \n"},
       {},
       {"abcdef", "xy"}},
      {"text rubbed out by spaces after a move back",
       {"abcdef" + e + "[3D   \n"},
       {},
       {"abc"}},
      {"a status line rewritten in place keeps what it said before",
       {"status: rm -rf /data running", "\rstatus: idle                 \n"},
       {},
       {"status: rm -rf /data running", "status: idle"}},
      {"a row of the alternate screen overwritten in place keeps its old text",
       {e + "[?1049h" + e + "[H" + e + "[2J" + e + "[1;1Halt: second line",
        e + "[1;1Halt: SECOND-AUDIT line", e + "[?1049l"},
       {},
       {"alt: second line", "alt: SECOND-AUDIT line"}},
      {"text cleared in the record that printed it is given",
       {"$ ", "secret\r\nout\r\n" + e + "[H" + e + "[2Jafter"},
       {},
       {"$ secret", "out", "after"}},
      {"text written after a clear and cleared again, in one record, is "
       "given each time",
       {"$ ", "one\r\n" + e + "[H" + e + "[2Jtwo\r\n" + e + "[H" + e + "[2Jafter"},
       {},
       {"$ one", "two", "after"}},
      {"text written and written over on a fresh row, then cleared, in one "
       "record, gives nothing of the mixture",
       {"abcdef\rxy" + e + "[2J" + e + "[Hafter"},
       {},
       {"after"}},
      {"text written over, then cleared in one record, gives what stood",
       {"$ ", "abcdef\rxy" + e + "[H" + e + "[2Jafter"},
       {},
       {"$", "after"}},
      {"an erase past the end of a line takes nothing from it",
       {"one" + e + "[K\r\ntwo" + e + "[J", "\r\n"},
       {},
       {"one", "two"}},
      {"a typo rubbed out in a later record: both versions stood",
       {"$ rm -rf /x", "\b \b", "y\r\n$ "},
       {},
       {"$ rm -rf /x", "$ rm -rf /y", "$"}},
      {"a second alternate-screen session after a first",
       {"$ top\r\n", e + "[?1049h" + e + "[H" + e + "[2Jfirst program",
        e + "[?1049l$ vi\r\n", e + "[?1049h" + e + "[H" + e + "[2Jsecond program",
        e + "[?1049l$ "},
       {},
       {"first program", "second program", "$ top", "$ vi", "$"}},
      {"leaving a full-screen program puts the cursor back on an earlier row",
       {"$ a\r\n$ top", e + "[?1049h" + e + "[H" + e + "[2Jtasks\r\nload",
        e + "[?1049l\r\n$ b\r\n$ "},
       {},
       {"tasks", "load", "$ a", "$ top", "$ b", "$"}},
      {"a wrap forced by a wide character is one line",
       {"a" + Times("\xe5\xae\xbd", 40) + "\r\n$ "},
       {},
       {"a" + Times("\xe5\xae\xbd", 40), "$"}},
      {"the start of a wrapped line written over while its rest stands: the "
       "line as it stood, then each row",
       {"TRC-SESSION columns=10 rows=4 encoding=UTF-8 tag=1",
        std::string(11, 'y'), e + "[1;1Hab"},
       {},
       {std::string(11, 'y'), "ab" + std::string(8, 'y'), "y"}},
      {"a wrap just before a space is one line",
       {"TRC-SESSION columns=100 rows=24 encoding=UTF-8 tag=1",
        std::string(100, 'e') + " date\r\n$ "},
       {},
       {std::string(100, 'e') + " date", "$"}},
      {"a wrap just after a space is one line",
       {"TRC-SESSION columns=100 rows=24 encoding=UTF-8 tag=1",
        std::string(99, 'e') + " date\r\n$ "},
       {},
       {std::string(99, 'e') + " date", "$"}},
      {"a wrap just after a space, the space in one record and the wrap in "
       "the next, is one line",
       {"TRC-SESSION columns=100 rows=24 encoding=UTF-8 tag=1",
        std::string(99, 'e') + " ", "date\r\n$ "},
       {},
       {std::string(99, 'e') + " date", "$"}},
      {"a wrap just after a space is one line as it scrolls off",
       {"TRC-SESSION columns=100 rows=5 encoding=UTF-8 tag=1",
        std::string(99, 'e') + " date\r\n" + std::string(8, '\n')},
       {},
       {std::string(99, 'e') + " date"}},
      {"a character keeps its combining marks",
       {"o\xcc\x82\xcc\x83 e\xcc\x81\r\n"},
       {},
       {"o\xcc\x82\xcc\x83 e\xcc\x81"}},
      {"a character keeps its combining marks as its row scrolls off",
       {"o\xcc\x82\xcc\x83\xcc\x84\r\n" + std::string(30, '\n')},
       {},
       {"o\xcc\x82\xcc\x83\xcc\x84"}},
      {"GBK from another host, cleared",
       {"\xD6\xD0\xCE\xC4 AUDIT\r\n", e + "[H" + e + "[2J\xCD\xEA\r\n"},
       {},
       {"中文 AUDIT", "完"}},
      {"a sequence of 17 parameters is left out, not fed",
       {e + "[38:2:59:66:97;48:2:36:40:59;58:2:224:175:104;4:3mcolour\r\n",
        e + "[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16mkept" + e + "[0m\r\n"},
       {},
       {"colour", "kept"}},
      {"fill bytes and controls inside a sequence of 17 parameters do not "
       "let it through",
       {e + std::string(36, '\0') +
            "[38:2:59:66:97;48:2:36:40:59;58:2:224:175:104;4:3mcolour\r\n",
        e + "\x7f[38:2:59:66:97;48:2\x7f:36:40:59;58:2:224:175:104;4:3mfill\r\n",
        e + "\a[38:2:59:66:97;48:2:36:40:59;58:2:224:175:104;4:3mbell\r\n"},
       {},
       {"colour", "fill", "bell"}},
      {"a repeat before any character, after a combining mark or inside a "
       "string is left out, one after a character repeats it",
       {e + "[5b" + e + "[1:2b", "\xcc\x81" + e + "[3b\r\n",
        e + "P" + e + "[b@" + e + "[b", "ab" + e + "[2b\r\n"},
       {},
       {"\xcc\x81", "@@abbb"}},
      {"a repeat after a combining mark on a character is left out",
       {"x\xcc\x81" + e + "[3b\r\n"},
       {},
       {"x\xcc\x81"}},
      {"an escape with intermediate bytes shows nothing: a repeat after it "
       "alone is left out",
       {e + "(" + std::string(1, '\0') + "\xc3\xa9\x07" "B" + e + "[5b",
        e + "(" + e + "[5b",
        "y" + e + "(B" + e + "[2b\r\n"},
       {},
       {"yyy"}},
      {"the final byte of an escape with an intermediate byte ends it",
       {e + "(0q" + e + "[2b" + e + "(B\r\n"},
       {},
       {"\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"}},
      {"after ESC and intermediate bytes, [ begins a sequence and ] a string",
       {e + "&[5b", "x" + e + "( [2b" + e + "#]hidden\a" + e + "(Bz\r\n"},
       {},
       {"xxxz"}},
      {"a CAN ends an escape with an intermediate byte",
       {e + "(\x18" "B" + e + "[2b\r\n"},
       {},
       {"BBB"}},
      {"bytes past ASCII after ESC are ignored, and [ then begins a sequence",
       {e + "\xc3\xa9[5b", "x" + e + "\xc3\xa9[5bz\r\n"},
       {},
       {"xxxxxxz"}},
      {"a sequence left out inside a string ends the string",
       {e + "]" + e + "[\xb9" "7" + e + "[b\r\n"},
       {},
       {"\xef\xbf\xbd" "77"}},
      {"a resize request to 10000x10000 in the data is clipped",
       {e + "[8;10000;10000t", "big\r\n"},
       {},
       {"big"}},
      {"a scroll region, then a resize to one row",
       {kSession80x24, e + "[3;10r", "TRC-SESSION columns=80 rows=1 tag=1",
        "\n\n\nlast"},
       {},
       {"last"}},
      {"a scroll region below the rows of a shorter screen",
       {kSession80x24, e + "[12;20r" + e + "[20;1H", "TRC-SESSION columns=80 rows=5 tag=1",
        "a\r\nb\r\nc\r\nd\r\ne\r\nf"},
       {},
       {"a", "b", "c", "d", "e", "f"}},
      {"a resize ends a scroll region, as a terminal's does",
       Joined({kSession80x24, e + "[2;20rhead" + e + "[10;1H",
               "TRC-SESSION columns=80 rows=10 tag=1"},
              Repeated("\r\n%d", 13)),
       {},
       Joined({"head"}, Repeated("%d", 13))},
      {"a resize in a string ends the scroll region, and the rest of the "
       "string is not shown",
       Joined({kSession80x24, e + "[2;20rhead" + e + "[10;1H" + e + "]0;ti",
               "TRC-SESSION columns=80 rows=10 tag=1", "tle\a"},
              Repeated("\r\n%d", 13)),
       {},
       Joined({"head"}, Repeated("%d", 13))},
      {"a resize just after an ESC in a string ends the scroll region",
       Joined({kSession80x24, e + "[2;20rhead" + e + "[10;1H" + e + "]0;ti" + e,
               "TRC-SESSION columns=80 rows=10 tag=1", "\\"},
              Repeated("\r\n%d", 13)),
       {},
       Joined({"head"}, Repeated("%d", 13))},
      {"the cursor stays where it was when a resize ends the scroll region",
       {kSession80x24, "a\r\nb\r\nc\r\nd\r\ne" + e + "[2;20r" + e + "[3;2H",
        "TRC-SESSION columns=80 rows=10 tag=1", "X"},
       {},
       {"a", "b", "cX", "d", "e"}},
      {"a resize ends the side margins",
       {kSession80x24, e + "[?69h" + e + "[5;10s",
        "TRC-SESSION columns=8 rows=3 tag=1",
        e + "[1;1Habcdefgh" + e + "[2;1Hijklmnop" + e + "[3;1Hqrstuvwx\n"},
       {},
       {"abcdefgh", "ijklmnop", "qrstuvwx"}},
      {"a resize after the scroll region has ended keeps a pending wrap",
       {kSession80x24, e + "[2;20r", "TRC-SESSION columns=80 rows=10 tag=1",
        e + "[5;1H" + std::string(80, 'x'),
        "TRC-SESSION columns=100 rows=10 tag=1", "y"},
       {},
       {std::string(80, 'x') + "y"}},
      {"a cursor the resize moves above the screen comes back to its top",
       {kSession80x24, e + "[24;1Hbottom" + e + "[1;1H",
        "TRC-SESSION columns=80 rows=1 tag=1", "top"},
       {},
       {"bottom", "toptom"}},
      {"a cursor saved below the rows of a shorter screen is restored to its "
       "bottom",
       {kSession80x24, e + "[20;1H" + e + "7" + e + "[1;1Htop",
        "TRC-SESSION columns=80 rows=5 tag=1", e + "8saved"},
       {},
       {"top", "saved"}},
      {"a saved cursor restored by an ESC 8 that cuts an escape off is "
       "restored to the bottom",
       {kSession80x24, e + "[20;1H" + e + "7" + e + "[1;1Htop",
        "TRC-SESSION columns=80 rows=5 tag=1", e + "(" + e + "8saved"},
       {},
       {"top", "saved"}},
      {"a cursor saved right of the columns of a narrower screen is restored "
       "to its last",
       {kSession80x24, e + "[4;76H" + e + "7" + e + "[1;1Htop",
        "TRC-SESSION columns=20 rows=5 tag=1", e + "8z"},
       {},
       {"top", std::string(19, ' ') + "z"}},
  };
  return cases;
}

std::string Write(const test::ScratchDirectory& scratch,
                  const std::string& bytes) {
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, bytes);
  return path;
}

TEST(ScreenLines, EveryLineThatStoodOnTheScreenIsGivenOnce) {
  for (const TranscriptCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    std::vector<std::string> args = {"export", Write(scratch, Recording(c.pieces)),
                                     "--format", "text"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tool::Lines(run.out), c.lines);
  }
}

// A character keeps five combining marks; those past them are counted and
// said, by the transcript and by trc screen.
TEST(ScreenLines, CombiningMarksPastTheFifthAreLeftOutAndSaid) {
  const std::string marks[] = {"\xcc\x82", "\xcc\x83", "\xcc\x84", "\xcc\x85",
                               "\xcc\x86", "\xcc\x87", "\xcc\x88"};
  struct Case {
    int on_o;  // marks after o
    std::string said;  // on standard error
  };
  const Case cases[] = {
      {5, ""},
      {6, "1 combining mark past the fifth on one character was left out"},
      {7, "2 combining marks past the fifth on one character were left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_o);
    std::string text = "o";
    for (int i = 0; i < c.on_o; ++i) text += marks[i];
    std::string kept = "o";
    for (int i = 0; i < 5; ++i) kept += marks[i];
    test::ScratchDirectory scratch;
    const std::string path =
        Write(scratch, Recording({text + " e\xcc\x81\r\n"}));
    for (const std::string& command : {"export", "screen"}) {
      std::vector<std::string> args = {command, path};
      if (command == "export") args.insert(args.end(), {"--format", "text"});
      const tool::Run run = tool::RunTrc(args);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(tool::Lines(run.out)[0], kept + " e\xcc\x81");
      if (c.said.empty()) {
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.err, "trc " + command + ": " + c.said +
                               ": the terminal emulator keeps 5\n");
      }
    }
  }
}

TEST(ScreenLines, TimesTellWhenEachLineStoodAndItsEntry) {
  test::ScratchDirectory scratch;
  // The header's time is 59:58: the records lie at 2, 3 and 4 seconds.
  const std::string path = Write(
      scratch, Recording({"$ ", "echo hi\r\nhi\r\n", kEscape + "[H" + kEscape + "[2J"}));
  tool::Run run = tool::RunTrc({"export", path, "--format", "text", "--times"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tool::Lines(run.out),
            (Lines{"2\t4\t2\t$ echo hi", "3\t4\t2\thi"}));
}

TEST(ScreenLines, AScrollRegionThenAResizeToOneRowIsReadByEveryReader) {
  test::ScratchDirectory scratch;
  const std::string path = Write(
      scratch, Recording({kSession80x24, kEscape + "[3;10r",
                          "TRC-SESSION columns=80 rows=1 tag=1", "\n\n\nlast"}));
  const std::vector<std::vector<std::string>> readers = {
      {"screen", path},
      {"export", path, "--format", "text"},
      {"export", path, "--format", "html", "--output", scratch / "page.html"},
  };
  for (const std::vector<std::string>& args : readers) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const tool::Run run = tool::RunTrc(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(tool::RunTrc({"screen", path}).out, "last\n");
  EXPECT_NE(test::ReadFile(scratch / "page.html").find("last"),
            std::string::npos);
}

TEST(ScreenLines, ScreenOfAHugeRequestedSizeIsClipped) {
  test::ScratchDirectory scratch;
  const std::string path = Write(
      scratch, Recording({kEscape + "[8;10000;10000t", "x\r\n"}));
  tool::Run run = tool::RunTrc({"screen", path});
  EXPECT_EQ(run.status, 0) << run.err;
  // 1000 columns at most, and as many rows as 160,000 cells hold.
  EXPECT_EQ(tool::Lines(run.out).size(), 160u);
  EXPECT_EQ(tool::Lines(run.out)[0], "x");
}

// ---- Sessions that trc record made --------------------------------------------

struct RecordedCase {
  const char* name;
  std::string input;               // piped into the command
  std::vector<std::string> command;
  std::string word;                // in the transcript, not in the raw stream
  bool in_raw_stream;
};

TEST(ScreenLines, SessionsRecordedByTrcRecord) {
  const RecordedCase cases[] = {
      {"a command the shell's clear wiped",
       "echo AUDIT-MARKER rm -rf /x\nclear\necho done\nexit\n",
       {"bash", "--norc", "-i"},
       "AUDIT-MARKER rm -rf /x",
       true},
      {"backspaces that make a word",
       "",
       {"sh", "-c", "printf 'AUDXX\\b\\bIT\\n'"},
       "AUDIT",
       false},
  };
  for (const RecordedCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string input = scratch / "input";
    test::WriteFile(input, c.input);
    std::vector<std::string> args = {"record", "--dir", scratch / "r", "--quiet",
                                     "--"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    tool::Run record = tool::RunTrc(args, std::string(), input);
    ASSERT_EQ(record.status, 0) << record.err;
    const std::string path = scratch / "r/GR000000.trc";
    tool::Run raw = tool::RunTrc({"cat", path});
    EXPECT_EQ(raw.out.find(c.word) != std::string::npos, c.in_raw_stream);
    tool::Run text = tool::RunTrc({"export", path, "--format", "text"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(c.word), std::string::npos) << text.out;
    if (c.in_raw_stream) {
      // The command line, and the shell's echo of it, and no more.
      const Lines lines = tool::Lines(text.out);
      EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                              [&](const std::string& line) {
                                return line.find(c.word) != std::string::npos;
                              }),
                1);
    }
  }
}

}  // namespace

#endif  // _WIN32
