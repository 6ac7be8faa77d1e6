// How long a writer of the index waits for another one to finish: as long
// as the other goes on writing, and a few seconds more once it writes
// nothing (a writer that has stopped, or a program holding the lock idle).
#ifndef TRC_INDEX_WRITER_WAIT_H
#define TRC_INDEX_WRITER_WAIT_H

#include <cstdint>
#include <string>
#include <vector>

namespace trc {

// How long another writer may write nothing before the wait ends.
constexpr int kWriterStallMilliseconds = 5000;

class WriterWait {
 public:
  // files: those the other writer writes to (the database and its
  // journals); a change of their size or time is taken for its work.
  void Watch(const std::vector<std::string>& files) { files_ = files; }

  // Called each time the lock is found taken, tries counted from 0 for each
  // wait. Sleeps a little and returns true to try again; false once the
  // files have not changed for kWriterStallMilliseconds.
  bool Again(int tries);

  // True when the last wait ended that way.
  bool gave_up() const { return gave_up_; }

 private:
  // The size and time of each file, the mark of the other writer's work.
  std::vector<std::int64_t> Marks() const;

  std::vector<std::string> files_;
  std::vector<std::int64_t> marks_;
  std::int64_t changed_ms_ = 0;
  bool gave_up_ = false;
};

}  // namespace trc

#endif  // TRC_INDEX_WRITER_WAIT_H
