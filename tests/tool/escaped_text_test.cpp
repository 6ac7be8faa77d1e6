// The one escape of paths, tags and facts for a line of output, the JSON
// members that name a file and a path as a shell word: a table of hostile
// bytes, each with what it must become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/escaped_text.h"
#include "cli/json.h"
#include "read/session_facts.h"

namespace {

struct Case {
  std::string bytes;
  std::string shown;  // EscapedText(bytes, true)
};

const std::vector<Case> kCases = {
    {"plain/GR000000.trc", "plain/GR000000.trc"},
    {"esc\x1b]0;pwned\x07\x1b[31m", "esc\\x1B]0;pwned\\x07\\x1B[31m"},
    {"line\nfeed\rtab\t", "line\\nfeed\\rtab\\t"},
    {"back\\slash", "back\\\\slash"},
    {"del\x7f nul-less \x01", "del\\x7F nul-less \\x01"},
    // C1 controls (U+0085, U+009B as UTF-8) show both their bytes.
    {"c1 \xc2\x85 \xc2\x9b", "c1 \\xC2\\x85 \\xC2\\x9B"},
    {"no c1 \xc2\xa0", "no c1 \xc2\xa0"},
    {"bad\xff\xfe", "bad\\xFF\\xFE"},
    {"lone \x9b csi", "lone \\x9B csi"},
    {"cut \xe4\xb8", "cut \\xE4\\xB8"},
    {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
    {"overlong3 \xe0\x80\xaf", "overlong3 \\xE0\\x80\\xAF"},
    {"overlong4 \xf0\x80\x80\xaf", "overlong4 \\xF0\\x80\\x80\\xAF"},
    {"no tail \xe4\xb8x", "no tail \\xE4\\xB8x"},
    {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
    {"past \xf4\x90\x80\x80", "past \\xF4\\x90\\x80\\x80"},
    {"no lead \xf5\x80\x80\x80", "no lead \\xF5\\x80\\x80\\x80"},
    {"wide \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80",
     "wide \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80"},
};

TEST(EscapedText, EveryByteThatCouldActOnATerminalIsEscaped) {
  for (const Case& c : kCases) {
    EXPECT_EQ(trc::EscapedText(c.bytes, true), c.shown) << c.bytes;
#ifndef _WIN32
    EXPECT_EQ(trc::EscapedPath(c.bytes), c.shown) << c.bytes;
#endif
  }
}

TEST(EscapedText, FactsKeepTheirBytesAboveControls) {
  // Facts are stored so and read back; GBK bytes stay as they are.
  const std::string gbk = "\xc4\xe3\xba\xc3 \x1b\\\n";
  EXPECT_EQ(trc::EscapeFact(gbk), "\xc4\xe3\xba\xc3 \\x1B\\\\\\n");
  EXPECT_EQ(trc::UnescapeFact(trc::EscapeFact(gbk)), gbk);
  EXPECT_EQ(trc::EscapedText(gbk, true), "\\xC4\\xE3\\xBA\\xC3 \\x1B\\\\\\n");
}

TEST(EscapedText, UtfEightIsToldFromOtherBytes) {
  const std::vector<std::pair<std::string, bool>> table = {
      {"", true},          {"ascii \x1b", true},     {"\xe4\xb8\xad", true},
      {"\xc2\x85", true},  {"\xff", false},          {"\xe4\xb8", false},
      {"\xc0\xaf", false}, {"\xed\xa0\x80", false},  {"\xf4\x90\x80\x80", false},
      {"\xf0\x9f\x98\x80", true}, {"\x80", false},
  };
  for (const auto& entry : table) {
    EXPECT_EQ(trc::IsUtf8(entry.first), entry.second) << entry.first;
  }
}

TEST(JsonFile, APathThatIsNotUtf8KeepsItsBytesInBase64) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"/r/GR000000.trc", "\"file\": \"/r/GR000000.trc\""},
      {"/r/esc\x1b\n/x", "\"file\": \"/r/esc\\u001b\\n/x\""},
      {"/c1\xc2\x9b/\xc2\xa0", "\"file\": \"/c1\\u009b/\xc2\xa0\""},
#ifndef _WIN32
      {"/b\xff", "\"file\": \"/b\\\\xFF\", \"file_bytes\": \"L2L/\""},
      {"\xfe", "\"file\": \"\\\\xFE\", \"file_bytes\": \"/g==\""},
      {"ab\xff\xfe", "\"file\": \"ab\\\\xFF\\\\xFE\", \"file_bytes\": \"YWL//g==\""},
#endif
  };
  for (const auto& entry : table) {
    std::string out;
    trc::AppendJsonFile(&out, entry.first, ": ", ", ");
    EXPECT_EQ(out, entry.second) << entry.first;
  }
}

TEST(ShellWord, APathIsOneWordOfPlainText) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"/srv/rec/GR000000.trc", "/srv/rec/GR000000.trc"},
      {"/a b/GR.trc", "'/a b/GR.trc'"},
      {"/it's/x", "'/it'\\''s/x'"},
      {"/$(id)`id`;|&*?~!#", "'/$(id)`id`;|&*?~!#'"},
      {"", "''"},
#ifndef _WIN32
      {"/e\x1b]0;t\x07/x", "\"$(printf '/e\\033]0;t\\007/x')\""},
      {"/n\nl'%\\\xff", "\"$(printf '/n\\012l'\\''\\045\\134\\377')\""},
#endif
  };
  for (const auto& entry : table) {
    EXPECT_EQ(trc::ShellWord(entry.first), entry.second) << entry.first;
  }
}

}  // namespace
