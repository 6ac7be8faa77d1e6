// Typed input as a person reads it, through trc cat --dir S --typed and
// trc export --format text --input: lines ended by carriage return, edits
// applied, keys named, the terminal's own replies left out, and nothing
// typed shown unless asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;
using Lines = std::vector<std::string>;

struct TypedCase {
  const char* name;
  std::vector<std::string> sent;  // one record each
  Lines lines;
};

const TypedCase kCases[] = {
    {"carriage return ends a line, a line feed after it nothing",
     {"ls\r", "pwd\r\n", "\r"},
     {"ls", "pwd", ""}},
    {"backspace and DEL rub out a character, UTF-8 whole",
     {"ls -lx\x7f" "a\r", "caf\xC3\xA9\b" "e\r"},
     {"ls -la", "cafe"}},
    {"backspace rubs out a named key whole, typed brackets a character",
     {"ls\t\x7f -l\r", "x\x1b[A\bz\x7f\x7f!\r", "a<Tab>\x7f\r"},
     {"ls -l", "!", "a<Tab"}},
    {"Ctrl-U drops the line, Ctrl-W the word before",
     {"wrong\x15right\r", "git push --force\x17--dry-run\r"},
     {"right", "git push --dry-run"}},
    {"Ctrl-W after spaces drops them and the word before them",
     {"git push \x17x\r", "a  b   \x17\x17" "c\r"},
     {"git x", "c"}},
    {"arrow keys, history recall, Tab and function keys are named",
     {"\x1b[A\x1b[A\r", "ech\to\x1b[D\x1b[C\x1bOA\x1b[3~\x1b[1;5C\x1bOP\r"},
     {"<Up><Up>", "ech<Tab>o<Left><Right><Up><Delete><Right><F1>"}},
    {"Ctrl-C and Ctrl-D end what was typed",
     {"sleep 100\x03", "\x04"},
     {"sleep 100<Ctrl-C>", "<Ctrl-D>"}},
    {"what follows Ctrl-C or Ctrl-D in one record is a new line",
     {"abc\x04" "def\r", "abc\x03" "def\r"},
     {"abc<Ctrl-D>", "def", "abc<Ctrl-C>", "def"}},
    {"the terminal's replies are left out",
     {"\x1b[2;2R", "\x1b[?62;22c\x1b[>1;10;0c", "\x1b]11;rgb:0000/0000/0000\x1b\\",
      "\x1b]10;rgb:ffff/ffff/ffff\x07", "\x1b[I\x1b[O", "ok\r"},
     {"ok"}},
    {"a reply ended by ST or BEL, then what was typed after it",
     {"\x1b]11;rgb:0000/0000/0000\x1b\\ls\r", "\x1b[2;2Rpwd\r",
      "x\x1b]10;rgb:ffff/ffff/ffff\x07y\r"},
     {"ls", "pwd", "xy"}},
    {"a sequence cut between records, and a last line without its end",
     {"a\x1b", "[Ab\x1b[2", ";40R", "c"},
     {"a<Up>bc"}},
    {"a lone escape and Alt-keys",
     {"\x1b\x1b" "b\r"},
     {"<Esc><Alt-b>"}},
    {"an escape the session ends with is the key",
     {":wq", "\x1b"},
     {":wq<Esc>"}},
};

std::string Write(const test::ScratchDirectory& scratch,
                  const std::vector<std::string>& sent) {
  std::string bytes = HeaderLine() + RecordBytes("1", "R", "$ ", "59:58");
  for (const std::string& data : sent) bytes += RecordBytes("1", "S", data, "59:59");
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, bytes);
  return path;
}

TEST(TypedInput, CatShowsTheLinesTyped) {
  for (const TypedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    const std::string path = Write(scratch, c.sent);
    tool::Run run = tool::RunTrc({"cat", path, "--dir", "S", "--typed"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tool::Lines(run.out), c.lines);
  }
}

TEST(TypedInput, CatKeepsTheBytesWhenNotOnATerminalOrWithRaw) {
  test::ScratchDirectory scratch;
  const std::string path = Write(scratch, {"ls\x7f\r"});
  EXPECT_EQ(tool::RunTrc({"cat", path, "--dir", "S"}).out, "ls\x7f\r");
  EXPECT_EQ(tool::RunTrc({"cat", path, "--dir", "S", "--raw"}).out, "ls\x7f\r");
}

#ifndef _WIN32
TEST(TypedInput, TheTranscriptShowsWhatWasTypedOnlyWithInput) {
  test::ScratchDirectory scratch;
  const std::string path = Write(scratch, {"hunter2\r"});
  tool::Run plain = tool::RunTrc({"export", path, "--format", "text"});
  EXPECT_EQ(plain.out, "$\n");
  tool::Run typed =
      tool::RunTrc({"export", path, "--format", "text", "--input"});
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(typed.out, "[typed] hunter2\n$\n");
}

TEST(TypedInput, ASessionTrcRecordMadeWithInput) {
  test::ScratchDirectory scratch;
  const std::string input = scratch / "input";
  test::WriteFile(input, "echo one\nexit\n");
  tool::Run record =
      tool::RunTrc({"record", "--dir", scratch / "r", "--quiet", "--input",
                    "--", "bash", "--norc", "-i"},
                   std::string(), input);
  ASSERT_EQ(record.status, 0) << record.err;
  tool::Run cat = tool::RunTrc(
      {"cat", scratch / "r/GR000000.trc", "--dir", "S", "--typed"});
  EXPECT_EQ(tool::Lines(cat.out), (Lines{"echo one", "exit"}));
}
#endif

}  // namespace
