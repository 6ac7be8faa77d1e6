// The header check of TrSplitFile, as pure functions.
#ifndef TRLOG_SPLIT_SPLIT_ENTRY_H
#define TRLOG_SPLIT_SPLIT_ENTRY_H

#include <cstddef>

namespace trlog {

// The header line must end within this many bytes of the file.
constexpr std::size_t kFirstBlockSize = 100;

// The offset just past the first "\n\n" among the count bytes, or 0 when
// there is none.
int FindHeaderLength(const char* bytes, std::size_t count);

// Reads the scrambling flag from the count bytes: the number after the
// first "ENCRYPT=", or after "ENCRYPT =" when that is absent. Returns false
// when neither is there (the flag is then 0).
bool FindScramblingFlag(const char* bytes, std::size_t count, int* flag);

}  // namespace trlog

#endif  // TRLOG_SPLIT_SPLIT_ENTRY_H
