// The regular expressions that a backtracking matcher crashes on (deep
// recursion on a long line) or runs for hours on (nested repetitions), the
// lines they meet, and what RE2 answers; and the patterns trc search
// refuses. Shared by the searches of a SQLite file and of a server.
#ifndef TRLOG_TESTS_TOOL_REGEX_SEARCH_CASES_H
#define TRLOG_TESTS_TOOL_REGEX_SEARCH_CASES_H

#include <string>
#include <vector>

#include "tool_test_support.h"

namespace regex_cases {

// The lines, one a record, so that a hit's "#N" names its line:
//   #1 60000 characters of x then y, #2 forty a then "!", #3 forty a,
//   #4 twenty a then "b", #5 30000 x then "z", #6 some letters of three
//   scripts.
inline std::string Recording() {
  const std::vector<std::string> lines = {
      std::string(30000, 'x') + std::string(30000, 'y'),
      std::string(40, 'a') + "!",
      std::string(40, 'a'),
      std::string(20, 'a') + "b",
      std::string(30000, 'x') + "z",
      "中文 ABC abc ÉTÉ",
  };
  std::string bytes = tool::HeaderLine();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bytes += tool::RecordBytes("1", "R", lines[i] + "\r\n",
                               "00:0" + std::to_string(i));
  }
  return bytes;
}

struct Search {
  std::vector<std::string> options;  // beside --regex, before the pattern
  std::string pattern;
  std::vector<long> records;  // of the lines found, in order
};

inline const std::vector<Search>& Searches() {
  static const std::vector<Search> searches = {
      // An empty match is a match: every line holds one.
      {{}, "(x|y)*", {1, 2, 3, 4, 5, 6}},
      {{}, "(x)*", {1, 2, 3, 4, 5, 6}},
      {{}, "(a|a)*$", {1, 2, 3, 4, 5, 6}},
      {{}, "(?:x|y)+$", {1}},
      {{}, "(a+)+$", {3}},
      {{}, "(a*)*b", {4, 6}},
      {{}, "^(a|aa)+$", {3}},
      {{}, "(.*)*z", {5}},
      {{}, "x{1000}y", {1}},
      {{}, "ABC abc$", {}},
      {{"-i"}, "ABC abc$", {}},
      {{"-i"}, "abc ABC", {6}},
      // RE2's folding is Unicode's: É and é are one letter.
      {{"-i"}, "été$", {6}},
      {{}, "été", {}},
      {{}, "(?i)été", {6}},
      {{}, "^中.", {6}},
      {{}, "\\p{Han}{2} ", {6}},
      {{"--limit", "2"}, "a", {2, 3}},
  };
  return searches;
}

struct Refused {
  std::vector<std::string> options;  // before the pattern
  std::string pattern;
  std::string message;  // in what trc says
};

inline const std::vector<Refused>& Refusals() {
  static const std::vector<Refused> refusals = {
      {{"--regex"}, "(a)\\1",
       "not a regular expression: '(a)\\1' (invalid escape sequence: \\1; "
       "RE2 has no backreferences)"},
      {{"--regex"}, "(?P<n>a)\\k<n>", "RE2 has no backreferences"},
      {{"--regex"}, "(a)\\g1", "RE2 has no backreferences"},
      {{"--regex"}, "(a)(b)(c)(d)(e)(f)(g)(h)(i)\\9",
       "(invalid escape sequence: \\9; RE2 has no backreferences)"},
      {{"--regex"}, "(?=x)",
       "not a regular expression: '(?=x)' (invalid perl operator: (?=; RE2 "
       "has no lookaround)"},
      {{"--regex"}, "a(?!x)", "RE2 has no lookaround"},
      {{"--regex"}, "(?<=x)a", "RE2 has no lookaround"},
      {{"--regex", "-i"}, "(?<!x)a", "RE2 has no lookaround"},
      {{"--regex"}, "(?<n>a)",
       "(invalid perl operator: (?<; RE2 names a group (?P<name>...))"},
      {{"--regex"}, "x(?<",
       "(invalid perl operator: (?<; RE2 names a group"},
      {{"--regex"}, "(?<n>a)(?<=b)",
       "(invalid perl operator: (?<; RE2 names a group"},
      {{"--regex"}, "(unclosed", "(missing ): (unclosed)"},
      {{"--regex"}, "x{1001}", "(invalid repetition size: {1001})"},
      {{"--regex"}, "a++", "(bad repetition operator: ++)"},
      {{"--regex"}, "\\Z", "(invalid escape sequence: \\Z)"},
      // The pattern's control characters are shown, never sent.
      {{"--regex"}, "(\x1b",
       "not a regular expression: '(\\x1B' (missing ): (\\x1B)"},
      // Not UTF-8: a stray byte, a cut character, an overlong form, a
      // surrogate, beyond U+10FFFF.
      {{"--regex"}, "a\xff", "PATTERN is not valid UTF-8"},
      {{}, "\xff", "PATTERN is not valid UTF-8"},
      {{}, "ab\xe4\xb8", "PATTERN is not valid UTF-8"},
      {{"-i"}, "\xc0\xaf", "PATTERN is not valid UTF-8"},
      {{}, "\xed\xa0\x80", "PATTERN is not valid UTF-8"},
      {{"--regex"}, "\xf4\x90\x80\x80", "PATTERN is not valid UTF-8"},
  };
  return refusals;
}

// The "#N" of each hit line trc search printed.
inline std::vector<long> RecordsOf(const std::string& out) {
  std::vector<long> records;
  for (const std::string& line : tool::Lines(out)) {
    const std::size_t mark = line.find(" s)  #");
    if (mark == std::string::npos) continue;
    records.push_back(std::stol(line.substr(mark + 6)));
  }
  return records;
}

}  // namespace regex_cases

#endif  // TRLOG_TESTS_TOOL_REGEX_SEARCH_CASES_H
