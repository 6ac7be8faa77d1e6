// The walk of directory trees for recordings that trc index and trc info
// --brief share: which files count, how links are taken, what is said of
// a directory that cannot be read.
#ifndef TRC_READ_RECORDING_WALK_H
#define TRC_READ_RECORDING_WALK_H

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trc {

// True when name reads as a recording's: GR, six digits, ".trc" (either
// case).
bool IsRecordingFileName(const std::string& name);

// The walk of the directories given: each directory read once, known by
// its device and file number however many links lead to it, and each file
// once. Links are followed after the directories themselves, so that a
// file is found by its own path where it has one. A directory named after
// a recording beside it (a split's outputs) is left out, as is what lies
// more than 64 levels down. Files found bear a recording's name; the
// caller's reading tells a recording from another file and passes over
// what is none. A stop request ends the walk between two entries.
class RecordingWalk {
 public:
  // What cannot be read is said on standard error, "trc COMMAND: ...",
  // and counted in *failed; *interrupted is set when a stop request ended
  // the walk.
  RecordingWalk(const char* command, std::vector<std::string>* found,
                long* failed, bool* interrupted)
      : command_(command),
        found_(found),
        failed_(failed),
        interrupted_(interrupted) {}

  // Walks directory and what lies below it, adding what it finds to
  // *found; false when stopped.
  bool Walk(const std::string& directory);

  // A FILE given: found by the walk again, it is not found twice.
  void Given(const std::string& path);

 private:
  bool Stopped();
  bool Visit(const std::string& directory, int depth);

  const char* command_;
  std::vector<std::string>* found_;
  long* failed_;
  bool* interrupted_;
  std::set<std::string> directories_;  // identities of those read
  std::set<std::string> files_;        // identities of those found
  std::vector<std::pair<std::string, int>> links_;  // to directories, with depth
  std::vector<std::string> linked_files_;
};

}  // namespace trc

#endif  // TRC_READ_RECORDING_WALK_H
