// The library's ring of recording parts, looked at from outside: the same
// presence test and choice of number and part as the library's, and the
// part an opening deleted.
#include "recorder/recording_ring.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trc {
namespace {

// The library's ring: 1,000 recording numbers of four parts each.
constexpr int kRecordingNumbers = 1000;
constexpr int kPartsPerRing = 4;

std::string PartName(int number, int part) {
  char name[16];
  std::snprintf(name, sizeof name, "GR%03d%03d.trc", number % 1000,
                part % 1000);
  return name;
}

}  // namespace

bool IsPartPresent(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ||
         (errno != ENOENT && errno != ENOTDIR);
}

RingStep NextRingStep(const std::string& directory) {
  auto path = [&directory](int number, int part) {
    return directory + "/" + PartName(number, part);
  };
  int number = 0;  // when every number is taken, the library reuses 000
  bool fresh_number = false;
  for (int candidate = 0; candidate < kRecordingNumbers; ++candidate) {
    if (!IsPartPresent(path(candidate, 0)) &&
        !IsPartPresent(path(candidate, 1))) {
      number = candidate;
      fresh_number = true;
      break;
    }
  }
  int part = 0;
  while (part < kPartsPerRing && IsPartPresent(path(number, part))) ++part;
  RingStep step;
  step.fresh_number = fresh_number;
  if (part == kPartsPerRing) return step;
  step.opened = path(number, part);
  step.deleted = path(number, (part + 1) % kPartsPerRing);
  return step;
}

bool IsRecordingFileName(const char* name) {
  return std::strlen(name) == 12 && std::strncmp(name, "GR", 2) == 0 &&
         std::strspn(name + 2, "0123456789") == 6 &&
         std::strcmp(name + 8, ".trc") == 0;
}

bool IsFirstPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string base =
      slash == std::string::npos ? path : path.substr(slash + 1);
  return IsRecordingFileName(base.c_str()) && base.compare(5, 3, "000") == 0;
}

std::set<std::string> RecordingFileNames(const std::string& directory) {
  std::set<std::string> names;
  DIR* listing = opendir(directory.c_str());
  if (!listing) return names;
  while (dirent* entry = readdir(listing)) {
    if (IsRecordingFileName(entry->d_name)) names.insert(entry->d_name);
  }
  closedir(listing);
  return names;
}

std::string DeletedPart(const std::string& path,
                        const std::set<std::string>& before) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  const std::string base = path.substr(slash + 1);
  if (!IsRecordingFileName(base.c_str())) return std::string();
  const int number = std::atoi(base.substr(2, 3).c_str());
  const int part = std::atoi(base.substr(5, 3).c_str());
  const std::string next = PartName(number, (part + 1) % kPartsPerRing);
  const std::string next_path = path.substr(0, slash + 1) + next;
  if (before.count(next) == 0 || IsPartPresent(next_path)) return std::string();
  return next_path;
}

}  // namespace trc
