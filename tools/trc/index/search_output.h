// What trc search prints of its hits: one line each as grep prints them,
// with the match highlighted on a terminal; JSON Lines; the screen at the
// moment of a hit; and one HTML page of hits, each a link to the
// recording's own page at that moment.
#ifndef TRC_INDEX_SEARCH_OUTPUT_H
#define TRC_INDEX_SEARCH_OUTPUT_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "index/index_database.h"
#include "index/search_pattern.h"

namespace trc {

// Where a hit's text matches the query: byte ranges [first, second).
class HitMatcher {
 public:
  // False when the pattern is refused (*error says why): it is not valid
  // UTF-8, or query.regex is set and RE2 refuses it.
  bool Prepare(const SearchQuery& query, std::string* error);
  std::vector<std::pair<std::size_t, std::size_t>> Ranges(
      const std::string& text) const;

 private:
  SearchPattern pattern_;
};

// "FILE  TAG  2026-12-25 15:51:16 (+12.5 s)  #40  text\n": a gone
// recording's FILE carries " (gone)", a typed line's TAG " typed"; the
// ranges are highlighted when highlight.
std::string HitLine(const SearchHit& hit, const IndexedLine& line,
                    const std::vector<std::pair<std::size_t, std::size_t>>&
                        ranges,
                    bool highlight);

// One JSON object of a hit, with its line feed.
std::string HitJson(const SearchHit& hit);

// The screen of the hit's tag at the hit's entry, each row after "  | ",
// and how to replay from there; or a line saying that the recording is
// gone.
std::string HitScreen(const SearchHit& hit);

// Text for HTML: & < > " ' as references.
std::string HtmlEscaped(const std::string& text);

// Writes the page of hits to out, and beside it, in the directory
// pages_directory (made when missing), the HTML export of each recording
// that is still there, named "recording-ID.html", to which each hit links
// at its moment (#t=SECONDS). pages_link is that directory as the page's
// links name it. The pages show typed lines when typed (the search's
// --input). An existing out is replaced only when overwrite. False with
// *error.
bool WriteHitsPage(const std::vector<SearchHit>& hits,
                   const std::string& pattern, const std::string& out,
                   const std::string& pages_directory,
                   const std::string& pages_link, bool typed, bool overwrite,
                   std::string* error);

}  // namespace trc

#endif  // TRC_INDEX_SEARCH_OUTPUT_H
