// A search's pattern checked for UTF-8, composed (NFC) and, for --regex,
// compiled by RE2 in its own syntax: a pattern RE2 refuses is an error
// with RE2's reason.
#include "index/search_pattern.h"

#include <re2/re2.h>

#include "index/normal_form.h"
#include "read/text_encoding.h"

namespace trc {
namespace {

// text with its control characters (C0 and DEL) as \xHH, so that none
// reaches the terminal; a pattern's backslashes stay as written, since a
// regular expression's escapes are read as they are.
std::string ControlsShown(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

// What RE2's reason leaves unsaid: the constructs it refuses on purpose,
// since they cannot be matched in linear time, and how it names a group.
std::string RefusalHint(const re2::RE2& regex) {
  const std::string& what = regex.error_arg();
  // RE2 quotes "\1" to "\9", "\k" and "\g" only as escapes it lacks,
  // and "(?=", "(?!" and "(?<" as operators it lacks.
  if (what.size() == 2 && what[0] == '\\' &&
      ((what[1] >= '1' && what[1] <= '9') || what[1] == 'k' ||
       what[1] == 'g')) {
    return "; RE2 has no backreferences";
  }
  if (what == "(?=" || what == "(?!") return "; RE2 has no lookaround";
  if (what == "(?<") {
    // RE2 stops at the first "(?<": a lookbehind, or a group's name.
    const std::string& pattern = regex.pattern();
    const std::size_t at = pattern.find("(?<");
    const char next = at + 3 < pattern.size() ? pattern[at + 3] : '\0';
    return next == '=' || next == '!' ? "; RE2 has no lookaround"
                                      : "; RE2 names a group (?P<name>...)";
  }
  return "";
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

SearchPattern::SearchPattern() = default;
SearchPattern::~SearchPattern() = default;

bool SearchPattern::Prepare(const SearchQuery& query, std::string* error) {
  regex_.reset();
  plain_.clear();
  ignore_case_ = query.ignore_case;
  if (!TextConverter(Encoding::kUtf8)
           .PassesUnchanged(query.pattern.data(), query.pattern.size())) {
    *error = "PATTERN is not valid UTF-8, which the index holds";
    return false;
  }
  const std::string composed = ComposedText(query.pattern);
  if (!query.regex) {
    plain_ = ignore_case_ ? AsciiLower(composed) : composed;
    return true;
  }
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(!query.ignore_case);
  std::unique_ptr<re2::RE2> regex(new re2::RE2(composed, options));
  if (!regex->ok()) {
    // RE2's reason quotes the pattern: its control characters are shown.
    *error = ControlsShown("not a regular expression: '" + query.pattern +
                           "' (" + regex->error() + RefusalHint(*regex) +
                           ")");
    return false;
  }
  regex_ = std::move(regex);
  return true;
}

bool SearchPattern::Found(const char* text, std::size_t size) const {
  return regex_ != nullptr &&
         re2::RE2::PartialMatch(re2::StringPiece(text, size), *regex_);
}

std::vector<std::pair<std::size_t, std::size_t>> SearchPattern::Ranges(
    const std::string& text) const {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  if (regex_ == nullptr) return ranges;
  const re2::StringPiece whole(text);
  std::size_t at = 0;
  re2::StringPiece match;
  while (at < text.size() &&
         regex_->Match(whole, at, text.size(), re2::RE2::UNANCHORED, &match,
                       1)) {
    const std::size_t first = static_cast<std::size_t>(match.data() -
                                                       whole.data());
    const std::size_t second = first + match.size();
    if (second > first) {
      ranges.emplace_back(first, second);
      at = second;
      continue;
    }
    // An empty match: the next one is looked for after its character.
    at = first + 1;
    while (at < text.size() &&
           (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
      ++at;
    }
  }
  return ranges;
}

std::vector<std::pair<std::size_t, std::size_t>> SearchPattern::Matches(
    const std::string& text) const {
  if (regex_ != nullptr) return Ranges(text);
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  if (plain_.empty()) return ranges;
  const std::string haystack = ignore_case_ ? AsciiLower(text) : text;
  for (std::size_t at = haystack.find(plain_); at != std::string::npos;
       at = haystack.find(plain_, at + plain_.size())) {
    ranges.emplace_back(at, at + plain_.size());
  }
  return ranges;
}

std::size_t SearchPattern::FirstEnd(const std::string& text) const {
  if (regex_ == nullptr) {
    if (plain_.empty()) return 0;
    const std::size_t at =
        (ignore_case_ ? AsciiLower(text) : text).find(plain_);
    return at == std::string::npos ? 0 : at + plain_.size();
  }
  re2::StringPiece match;
  const re2::StringPiece whole(text);
  if (!regex_->Match(whole, 0, text.size(), re2::RE2::UNANCHORED, &match,
                     1)) {
    return 0;
  }
  return static_cast<std::size_t>(match.data() - whole.data()) + match.size();
}

}  // namespace trc
