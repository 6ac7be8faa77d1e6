// Indexing recordings: finding them in the FILEs and directories given,
// telling an unchanged file from one that grew or one that another took
// the place of, reading the lines of each (on several threads) and storing
// them, one transaction per file, through the one writer.
#ifndef TRC_INDEX_RECORDING_INDEX_H
#define TRC_INDEX_RECORDING_INDEX_H

#include <cstdint>
#include <string>
#include <vector>

#include "index/index_database.h"

namespace trc {

struct IndexOptions {
  bool input = false;     // typed lines (S) too
  int jobs = 1;           // threads reading lines
  bool progress = false;  // a progress bar on standard error
};

struct IndexReport {
  long indexed = 0;    // read and stored
  long lines = 0;      // of those
  long unchanged = 0;  // skipped
  long grown = 0;      // of indexed: read again
  long replaced = 0;   // of indexed: another file at the path
  long gone = 0;       // marked gone: no longer there
  long failed = 0;     // could not be read
  bool interrupted = false;
  bool database_failed = false;
};

// A path as the index holds it: from the root, links resolved, also for a
// file that is no longer there (its directory's path and its name).
std::string IndexedPathOf(const std::string& path);

// The bytes whose hash tells one recording from another.
constexpr std::int64_t kFingerprintBytes = 65536;

// Finds the recordings of operands (FILEs as given; directories searched
// for files named and headed as recordings, split outputs left out) and
// indexes those that changed. Says what failed on standard error, each
// with "trc index: ".
IndexReport IndexRecordings(IndexDatabase* database,
                            const std::vector<std::string>& operands,
                            const IndexOptions& options);

// The hex FNV-1a hash of the first length bytes of path; empty when they
// cannot be read.
std::string FingerprintOf(const std::string& path, std::int64_t length);

// True when name reads as a recording's: GR, six digits, ".trc" (either
// case).
bool IsRecordingFileName(const std::string& name);

}  // namespace trc

#endif  // TRC_INDEX_RECORDING_INDEX_H
