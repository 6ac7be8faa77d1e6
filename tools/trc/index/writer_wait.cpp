// The wait of a writer of the index for another one, told by the other's
// writes to the database and its journals.
#include "index/writer_wait.h"

#include <chrono>
#include <thread>

#include "os/index_files.h"

namespace trc {
namespace {

std::int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::vector<std::int64_t> WriterWait::Marks() const {
  std::vector<std::int64_t> marks;
  for (const std::string& file : files_) {
    const FileStatus status = StatusOf(file);
    marks.push_back(status.exists ? status.size : -1);
    marks.push_back(status.modified_ns);
  }
  return marks;
}

bool WriterWait::Again(int tries) {
  const std::int64_t now = NowMilliseconds();
  std::vector<std::int64_t> marks = Marks();
  if (tries == 0 || marks != marks_) {
    marks_.swap(marks);
    changed_ms_ = now;
    gave_up_ = false;
  } else if (now - changed_ms_ >= kWriterStallMilliseconds) {
    gave_up_ = true;
    return false;
  }
  // Short sleeps first, for the other's short transactions; then 50 ms.
  const int sleep_ms = tries < 6 ? 1 << tries : 50;
  std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
  return true;
}

}  // namespace trc
