// The index's file-system calls on POSIX systems.
#include "os/index_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace trc {

FileStatus StatusOf(const std::string& path) {
  FileStatus status;
  struct stat facts;
  if (stat(path.c_str(), &facts) != 0) {
    status.error = errno;
    return status;
  }
  status.exists = true;
  status.regular = S_ISREG(facts.st_mode);
  status.directory = S_ISDIR(facts.st_mode);
  status.size = static_cast<std::int64_t>(facts.st_size);
  status.modified_ns =
      static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000000000 +
      facts.st_mtim.tv_nsec;
  status.identity = std::to_string(static_cast<unsigned long long>(
                        facts.st_dev)) +
                    ":" +
                    std::to_string(static_cast<unsigned long long>(
                        facts.st_ino));
  return status;
}

std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

bool MakePrivateDirectories(const std::string& directory, int* error) {
  if (directory.empty()) return true;
  struct stat facts;
  if (stat(directory.c_str(), &facts) == 0) {
    if (S_ISDIR(facts.st_mode)) return true;
    *error = ENOTDIR;
    return false;
  }
  const std::size_t slash = directory.find_last_of('/');
  if (slash != std::string::npos && slash > 0 &&
      !MakePrivateDirectories(directory.substr(0, slash), error)) {
    return false;
  }
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = errno;
    return false;
  }
  return true;
}

bool CreatePrivateFile(const std::string& path, int* error) {
  const int file =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0) {
    *error = errno;
    return false;
  }
  // The mode asked for is cut by the umask only; make sure of 0600.
  fchmod(file, 0600);
  close(file);
  return true;
}

bool IsAlreadyThere(int error) { return error == EEXIST; }

bool IsNothingThere(int error) { return error == ENOENT; }

bool IsDanglingLink(const std::string& path, std::string* target) {
  struct stat facts;
  if (lstat(path.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) {
    return false;
  }
  if (stat(path.c_str(), &facts) == 0 || errno != ENOENT) return false;
  char to[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), to, sizeof to);
  target->assign(to, length > 0 ? static_cast<std::size_t>(length) : 0);
  return true;
}

int OpeningError(const std::string& path, bool write) {
  const int file = open(path.c_str(),
                        (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return errno;
  close(file);
  return 0;
}

bool MakeOwnerOnly(const std::string& path, int* error) {
  struct stat facts;
  if (stat(path.c_str(), &facts) != 0) {
    *error = errno;
    return false;
  }
  if ((facts.st_mode & 077) == 0) return true;
  if (facts.st_uid != geteuid()) {
    *error = EPERM;
    return false;
  }
  if (chmod(path.c_str(), facts.st_mode & 0700) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

bool IsNotOwner(int error) { return error == EPERM; }

int PermissionsOf(const std::string& path) {
  struct stat facts;
  if (stat(path.c_str(), &facts) != 0) return -1;
  return static_cast<int>(facts.st_mode & 07777);
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
    return "localhost";
  }
  return name;
}

std::string UserName() {
  const struct passwd* entry = getpwuid(geteuid());
  if (entry != nullptr && entry->pw_name != nullptr) return entry->pw_name;
  const char* name = std::getenv("USER");
  return name != nullptr ? name : "";
}

}  // namespace trc
