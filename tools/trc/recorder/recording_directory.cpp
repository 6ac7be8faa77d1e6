// The recording directory and its missing levels, made 0700 one level at
// a time from the top, as mkdir -p does.
#include "recorder/recording_directory.h"

#include <errno.h>
#include <sys/stat.h>

namespace trc {
namespace {

// Makes one level; one that is there (of whatever kind) is left to the
// level below it, or to the opening, to tell what it is.
bool MakeLevel(const std::string& path, int* error) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  *error = errno;
  return false;
}

}  // namespace

bool MakeRecordingDirectory(const std::string& path, bool parents,
                            int* error) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return true;
  if (!parents) {
    // The level above missing: left to the opening, which says so.
    return MakeLevel(path, error) || *error == ENOENT;
  }
  std::size_t end = 0;
  while ((end = path.find('/', end + 1)) != std::string::npos) {
    // "a//b" and a leading "/" name no level of their own.
    if (path[end - 1] != '/' && !MakeLevel(path.substr(0, end), error)) {
      return false;
    }
  }
  return MakeLevel(path, error);
}

}  // namespace trc
