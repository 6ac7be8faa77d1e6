// The moments of hits and search in NFC, checked the same way against
// either engine: lines made by hand as the screen model gives them (a
// prompt that stood a while before a command was typed on its row, a word
// whose accent came with a later record), stored and searched.
#ifndef TRLOG_TESTS_TOOL_LINE_MOMENT_CASES_H
#define TRLOG_TESTS_TOOL_LINE_MOMENT_CASES_H

#include "index/index_database.h"

namespace moments {

// Stores the lines in database, as the recording at path, then checks
// what searches find and when.
void CheckMomentsOn(trc::IndexDatabase* database, const std::string& path);

}  // namespace moments

#endif  // TRLOG_TESTS_TOOL_LINE_MOMENT_CASES_H
