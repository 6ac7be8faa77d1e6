// The tool's file calls on POSIX systems, behind os/file_system.h.
#include "os/file_system.h"

#include <algorithm>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace trc {
namespace {

// The directory part of path, "." when it has none.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

}  // namespace

namespace {

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the entry at path is a regular file to take as a recording:
// itself, or through a symbolic link that follow_link accepts. *status is
// the file's, links followed.
bool IsRecordingEntry(const std::string& path, const LinkCheck& follow_link,
                      struct stat* status) {
  struct stat own;
  if (lstat(path.c_str(), &own) != 0) return false;
  if (!S_ISLNK(own.st_mode)) {
    *status = own;
    return S_ISREG(own.st_mode);
  }
  return stat(path.c_str(), status) == 0 && S_ISREG(status->st_mode) &&
         follow_link && follow_link(path);
}

}  // namespace

int LastSystemError() { return errno; }

PathKind KindOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    if (errno == ENOTDIR) return PathKind::kMissingDirectory;
    if (errno != ENOENT) return PathKind::kInaccessible;
    struct stat parent;
    const std::string directory = DirectoryOf(path);
    if (stat(directory.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) {
      return PathKind::kMissingDirectory;
    }
    return PathKind::kMissing;
  }
  if (S_ISREG(status.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(status.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

int OutOfMemoryError() { return ENOMEM; }

std::string ErrorText(int error) { return std::strerror(error); }

std::string ReasonCannotRead(const std::string& path) {
  switch (KindOf(path)) {
    case PathKind::kMissing:
      return ErrorText(ENOENT);
    case PathKind::kMissingDirectory:
      return "No such directory";
    case PathKind::kDirectory:
      return ErrorText(EISDIR);
    default:
      break;
  }
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (descriptor < 0) return ErrorText(errno);
  close(descriptor);
  return std::string();
}

std::string ReasonCannotAppend(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) == 0) {
    if (S_ISLNK(status.st_mode)) return "it is a symbolic link, not followed";
    if (S_ISDIR(status.st_mode)) return ErrorText(EISDIR);
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW |
                                                  O_NONBLOCK);
    if (descriptor < 0) return ErrorText(errno);
    struct statvfs space;
    const bool full = fstatvfs(descriptor, &space) == 0 && space.f_bavail == 0;
    close(descriptor);
    return full ? ErrorText(ENOSPC) : std::string();
  }
  if (errno != ENOENT) return ErrorText(errno);
  // Missing: the directory must take a new name.
  const std::string directory = DirectoryOf(path);
  if (access(directory.c_str(), W_OK | X_OK) != 0) return ErrorText(errno);
  struct statvfs space;
  if (statvfs(directory.c_str(), &space) == 0 &&
      (space.f_bavail == 0 || space.f_favail == 0)) {
    return ErrorText(ENOSPC);
  }
  return std::string();
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         SameInode(first, second);
}

bool StandardOutputIsFile(const std::string& path) {
  struct stat output, file;
  return fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) &&
         stat(path.c_str(), &file) == 0 && SameInode(output, file);
}

bool StandardInputIsFile(const std::string& path) {
  struct stat input, file;
  return fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode) &&
         stat(path.c_str(), &file) == 0 && SameInode(input, file);
}

std::string IdentityOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::string();
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

std::string NewestRecording(const std::string& directory,
                            const LinkCheck& follow_link) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return std::string();
  std::string newest;
  struct timespec newest_time = {0, 0};
  while (dirent* entry = readdir(listing)) {
    if (!IsRecordingName(entry->d_name)) continue;
    struct stat status;
    const std::string path = directory + "/" + entry->d_name;
    if (!IsRecordingEntry(path, follow_link, &status)) continue;
    const struct timespec time = status.st_mtim;
    const bool later =
        time.tv_sec > newest_time.tv_sec ||
        (time.tv_sec == newest_time.tv_sec &&
         (time.tv_nsec > newest_time.tv_nsec ||
          (time.tv_nsec == newest_time.tv_nsec && newest < path)));
    if (newest.empty() || later) {
      newest = path;
      newest_time = time;
    }
  }
  closedir(listing);
  return newest;
}

std::vector<std::string> RecordingsIn(const std::string& directory,
                                      const LinkCheck& follow_link) {
  std::vector<std::string> paths;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return paths;
  while (dirent* entry = readdir(listing)) {
    if (!IsRecordingName(entry->d_name)) continue;
    const std::string path = directory + "/" + entry->d_name;
    struct stat status;
    if (IsRecordingEntry(path, follow_link, &status)) paths.push_back(path);
  }
  closedir(listing);
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool ReadDirectory(const std::string& directory,
                   std::vector<std::string>* names, int* error) {
  names->clear();
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) {
    *error = errno;
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 ||
        std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    names->push_back(entry->d_name);
  }
  const int failure = errno;
  closedir(stream);
  std::sort(names->begin(), names->end());
  if (failure != 0) {
    *error = failure;
    return false;
  }
  return true;
}

std::string PathInDirectory(const std::string& directory,
                            const std::string& name) {
  return directory + "/" + name;
}

bool ModificationTime(const std::string& path, std::int64_t* unix_ms) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  *unix_ms = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000 +
             status.st_mtim.tv_nsec / 1000000;
  return true;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::string LinkTarget(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
    return path;
  }
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::FILE* CreateFileBeside(const std::string& target, std::string* temporary,
                            int* error) {
  const std::string directory = DirectoryOf(target);
  std::string pattern =
      (directory == "/" ? std::string() : directory) + "/.trc-XXXXXX";
  const int descriptor = mkstemp(&pattern[0]);
  if (descriptor < 0) {
    *error = errno;
    return nullptr;
  }
  // The mode a new file gets (mkstemp's is 0600), or the one of the file
  // it is to replace.
  struct stat replaced;
  mode_t mode;
  if (stat(target.c_str(), &replaced) == 0) {
    mode = replaced.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(descriptor, mode);
  std::FILE* stream = fdopen(descriptor, "wb");
  if (stream == nullptr) {
    *error = errno;
    close(descriptor);
    unlink(pattern.c_str());
    return nullptr;
  }
  *temporary = pattern;
  return stream;
}

bool MoveIntoPlace(const std::string& from, const std::string& to,
                   int* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = errno;
  return false;
}

void RemoveQuietly(const std::string& path) { unlink(path.c_str()); }

bool PathIsThere(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

bool DeletePath(const std::string& path) { return unlink(path.c_str()) == 0; }

bool MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  const int error = errno;
  struct stat status;
  if (error == EEXIST && stat(path.c_str(), &status) == 0 &&
      S_ISDIR(status.st_mode)) {
    return true;
  }
  errno = error;
  return false;
}

void RemoveEmptyDirectory(const std::string& path) { rmdir(path.c_str()); }

std::int64_t FileSizeOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

std::string TemporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  std::string base = directory && *directory ? directory : "/tmp";
  if (base.back() != '/') base += '/';
  return base;
}

std::FILE* CreateTemporaryFile(int* error) {
  const std::string base = TemporaryDirectory();
  std::string pattern = base + "trc-XXXXXX";
  const int descriptor = mkstemp(&pattern[0]);
  if (descriptor < 0) {
    *error = errno;
    return nullptr;
  }
  // Nameless from the start: it goes when it is closed, however trc ends.
  unlink(pattern.c_str());
  std::FILE* stream = fdopen(descriptor, "w+b");
  if (stream == nullptr) {
    *error = errno;
    close(descriptor);
  }
  return stream;
}

void UseBinaryStandardInput() {}

}  // namespace trc
