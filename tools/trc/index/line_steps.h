// When each part of an indexed line first stood, as the index keeps it
// (one column of text beside the line), and the moment of a hit: when the
// row first held the text its match ends with.
#ifndef TRC_INDEX_LINE_STEPS_H
#define TRC_INDEX_LINE_STEPS_H

#include <string>
#include <vector>

#include "index/index_database.h"
#include "index/search_pattern.h"

namespace trc {

// The steps of line as stored: "LENGTH:TIME:SECONDS:RECORD" each, the two
// times in milliseconds after the line's own, a '?' after an uncertain
// one, separated by blanks; empty for a line of one step, which stores
// nothing extra.
std::string StepsText(const IndexedLine& line);

// line->steps read back from text (empty text: none); false, with none,
// for text that is not such a column.
bool ReadSteps(const std::string& text, IndexedLine* line);

// The Unix time of line's last step, when it has several; else its time.
double LastStepTime(const IndexedLine& line);

// Gives hit the time, seconds, record and certainty of the first step of
// its line that holds bytes up to end (a match ending there), the last
// when none is that long. A line of one step, or typed, keeps its own.
void TakeMomentOf(std::size_t end, SearchHit* hit);

// Reads a hit's steps from the column stored with its line (a column that
// cannot be read counts as none), keeps the line's own time and record in
// hit, and gives it the moment of its first match of pattern (of the whole
// line when pattern is not found in it).
void TakeMomentOfMatch(const std::string& steps, const SearchPattern& pattern,
                       SearchHit* hit);

// Whether a hit at line's time falls in the query's --since and --until,
// by the rules of times that may lack whole hours: such a time is the
// least it can be, so it is kept when it, or it and whole hours more, do.
bool WithinTimes(const IndexedLine& line, const SearchQuery& query);

}  // namespace trc

#endif  // TRC_INDEX_LINE_STEPS_H
