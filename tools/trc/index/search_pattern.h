// The pattern of a search, checked once before any line is read: it must
// be valid UTF-8, and a regular expression is compiled by RE2, which
// matches in time linear in the line and without recursion.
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
  // query.ignore_case makes the expression case-insensitive.
  bool Prepare(const SearchQuery& query, std::string* error);

  // True when the prepared regular expression matches somewhere in the
  // size bytes at text; false for a plain pattern.
  bool Found(const char* text, std::size_t size) const;

  // The byte ranges [first, second) of the expression's non-empty matches
  // in text, leftmost first and not overlapping.
  std::vector<std::pair<std::size_t, std::size_t>> Ranges(
      const std::string& text) const;

 private:
  std::unique_ptr<re2::RE2> regex_;  // none for a plain pattern
};

}  // namespace trc

#endif  // TRC_INDEX_SEARCH_PATTERN_H
