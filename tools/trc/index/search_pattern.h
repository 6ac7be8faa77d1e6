// The pattern of a search, checked once before any line is read: it must
// be valid UTF-8, it is taken in NFC (as the index keeps its lines), and a
// regular expression is compiled by RE2, which matches in time linear in
// the line and without recursion.
#ifndef TRC_INDEX_SEARCH_PATTERN_H
#define TRC_INDEX_SEARCH_PATTERN_H

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "index/index_database.h"

namespace re2 {
class RE2;
}

namespace trc {

class SearchPattern {
 public:
  SearchPattern();
  ~SearchPattern();
  SearchPattern(const SearchPattern&) = delete;
  SearchPattern& operator=(const SearchPattern&) = delete;

  // False with *error when query.pattern is not valid UTF-8, or when
  // query.regex is set and RE2 refuses the pattern (its reason is given).
  // query.ignore_case makes the expression case-insensitive, and a plain
  // pattern match ASCII letters in either case.
  bool Prepare(const SearchQuery& query, std::string* error);

  // True when the prepared regular expression matches somewhere in the
  // size bytes at text; false for a plain pattern.
  bool Found(const char* text, std::size_t size) const;

  // The byte ranges [first, second) of the expression's non-empty matches
  // in text, leftmost first and not overlapping; none for a plain pattern.
  std::vector<std::pair<std::size_t, std::size_t>> Ranges(
      const std::string& text) const;
  // The same of the expression or of the plain pattern, in text in NFC.
  std::vector<std::pair<std::size_t, std::size_t>> Matches(
      const std::string& text) const;

  // Where the first match of either kind in text ends; 0 when there is
  // none.
  std::size_t FirstEnd(const std::string& text) const;

 private:
  std::unique_ptr<re2::RE2> regex_;  // none for a plain pattern
  std::string plain_;  // the plain pattern in NFC, folded when ignore_case
  bool ignore_case_ = false;
};

}  // namespace trc

#endif  // TRC_INDEX_SEARCH_PATTERN_H
