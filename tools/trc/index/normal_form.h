// Text in Unicode's composed normal form (NFC), in which the index keeps
// its lines and compares a search's pattern with them, so that é typed as
// one character finds e and a combining accent, and back (utf8proc).
#ifndef TRC_INDEX_NORMAL_FORM_H
#define TRC_INDEX_NORMAL_FORM_H

#include <string>

#include "index/index_database.h"

namespace trc {

// utf8 in NFC; text that is not valid UTF-8 is given back as it is.
std::string ComposedText(const std::string& utf8);

// line's text in NFC, the lengths of its steps moved to the same places
// of the composed text: a step ends where its part of the text, composed,
// agrees with the whole composed (an accent added by a later step makes
// the character it joins belong to that step).
void ComposeLine(IndexedLine* line);

}  // namespace trc

#endif  // TRC_INDEX_NORMAL_FORM_H
