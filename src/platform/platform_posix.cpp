// POSIX implementation of the platform interface.
//
// Divisions, in order: file handles and opening; reading, writing, moving
// and locking; files and directories by name; the clock; memory; text in
// the process locale; lead bytes and file identity; the table of these
// calls.
//
// Sharing: POSIX has no mandatory sharing modes, so Share is not enforced.
// Every open succeeds or fails on the file's existence and permissions
// alone; a file that another handle holds open can be opened again, and
// readers and writers of one file coexist as the Windows build's
// read-and-write sharing lets them. Advisory locks stand in where Windows'
// sharing protects data: a handle opened with keep_from_removal holds a
// shared flock that RemoveFile respects, and AppendFile writes under an
// exclusive lock of the file.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <new>

namespace trlog {
namespace platform {

// ---- File handles and opening -------------------------------------------

static int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

static FileHandle PosixOpenFile(const char* path, const OpenOptions& options,
                                OpenError* error, bool* created) {
  // Non-blocking, so that opening a FIFO does not wait for its other end.
  int access = O_NONBLOCK;
  access |= options.access == Access::ReadWrite ? O_RDWR : O_RDONLY;
  if (options.refuse_symbolic_link) access |= O_NOFOLLOW;
  bool made = false;
  int fd = -1;
  switch (options.disposition) {
    case Disposition::OpenExisting:
      fd = OpenRetrying(path, access);
      break;
    case Disposition::CreateNew:
      fd = OpenRetrying(path, access | O_CREAT | O_EXCL);
      made = fd >= 0;
      break;
    case Disposition::OpenAlways:
      if (options.likely_new) {
        // Create it, else open the one that is there (O_EXCL never follows
        // a link, which the second open then refuses as asked).
        fd = OpenRetrying(path, access | O_CREAT | O_EXCL);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = OpenRetrying(path, access);
        break;
      }
      // Open the existing file, else create it; a file made in between by
      // another opener is opened in a third try.
      fd = OpenRetrying(path, access);
      if (fd < 0 && errno == ENOENT) {
        fd = OpenRetrying(path, access | O_CREAT | O_EXCL);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = OpenRetrying(path, access);
      }
      break;
  }
  if (created) *created = made;
  if (fd < 0) {
    if (error) {
      if (errno == ENOENT || errno == ENOTDIR) {
        *error = OpenError::NotFound;
      } else if (errno == EEXIST) {
        *error = OpenError::Exists;
      } else {
        *error = OpenError::Other;
      }
    }
    return kNoFile;
  }
  // Directories, FIFOs and devices are no files to record into or split:
  // Windows refuses directories and the core treats the rest the same.
  // A file this call created is a regular one.
  struct stat info;
  if (!made && !options.known_file &&
      (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    if (error) *error = OpenError::Other;
    return kNoFile;
  }
#ifndef __linux__
  // Back to blocking reads and writes. Of the flags F_SETFL changes, only
  // O_NONBLOCK was set. Linux ignores O_NONBLOCK on regular files, so the
  // call is left out there.
  fcntl(fd, F_SETFL, 0);
#endif
  if (options.random_access_hint) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  }
  if (options.keep_from_removal) flock(fd, LOCK_SH | LOCK_NB);
  if (error) *error = OpenError::None;
  return fd;
}

static void PosixCloseFile(FileHandle file) { close(static_cast<int>(file)); }

// ---- Reading, writing, moving and locking ---------------------------------

static bool PosixReadFile(FileHandle file, void* buffer, std::uint32_t count,
                          std::uint32_t* got) {
  // Like ReadFile on a disk file: keep reading until count bytes came or
  // the file ended.
  std::uint32_t total = 0;
  char* bytes = static_cast<char*>(buffer);
  while (total < count) {
    ssize_t n = read(static_cast<int>(file), bytes + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      *got = total;
      return false;
    }
    if (n == 0) break;
    total += static_cast<std::uint32_t>(n);
  }
  *got = total;
  return true;
}

static bool PosixWriteFile(FileHandle file, const void* buffer,
                           std::uint32_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  std::uint32_t total = 0;
  while (total < count) {
    ssize_t n = write(static_cast<int>(file), bytes + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    total += static_cast<std::uint32_t>(n);
  }
  return true;
}

static bool PosixWriteFileAt(FileHandle file, std::int64_t offset,
                             const void* buffer, std::uint32_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  std::uint32_t total = 0;
  while (total < count) {
    ssize_t n = pwrite(static_cast<int>(file), bytes + total, count - total,
                       static_cast<off_t>(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    total += static_cast<std::uint32_t>(n);
  }
  return true;
}

static bool PosixSeekFile(FileHandle file, std::int64_t offset, SeekFrom from,
                          std::int64_t* position) {
  int whence = SEEK_SET;
  if (from == SeekFrom::Current) whence = SEEK_CUR;
  if (from == SeekFrom::End) whence = SEEK_END;
  off_t moved = lseek(static_cast<int>(file), static_cast<off_t>(offset),
                      whence);
  if (moved < 0) return false;
  if (position) *position = moved;
  return true;
}

static bool PosixTruncateFile(FileHandle file) {
  off_t here = lseek(static_cast<int>(file), 0, SEEK_CUR);
  if (here < 0) return false;
  int cut;
  do {
    cut = ftruncate(static_cast<int>(file), here);
  } while (cut < 0 && errno == EINTR);
  return cut == 0;
}

static bool PosixLockFile(FileHandle file) {
  // An open file description lock: closing another descriptor of the same
  // file in this process does not drop it, as it would a process lock.
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int locked;
  do {
    locked = fcntl(static_cast<int>(file), F_OFD_SETLKW, &lock);
  } while (locked < 0 && errno == EINTR);
  return locked == 0;
}

static void PosixUnlockFile(FileHandle file) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  fcntl(static_cast<int>(file), F_OFD_SETLK, &lock);
}

// ---- Files and directories by name ----------------------------------------

static bool PosixPathExists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

static MakeDirectoryResult PosixMakeDirectory(const char* path) {
  if (mkdir(path, 0777) == 0) return MakeDirectoryResult::Created;
  return errno == EEXIST ? MakeDirectoryResult::AlreadyExists
                         : MakeDirectoryResult::Failed;
}

static bool PosixRemoveFile(const char* path) {
  // A file that another handle keeps from removal carries a shared lock;
  // taking the exclusive one first tells. A link is removed as itself.
  const int fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (fd >= 0) {
    const bool kept = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    const bool removed = !kept && unlink(path) == 0;
    close(fd);
    return removed;
  }
  return unlink(path) == 0;
}

char PathSeparator() { return '/'; }

bool DefaultDirectoryRoot(char* buffer, std::size_t size) {
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] == '\0') home = ".";
  std::size_t length = strlen(home);
  // A trailing slash of $HOME would double the separator.
  while (length > 1 && home[length - 1] == '/') --length;
  if (length >= size) return false;
  memcpy(buffer, home, length);
  buffer[length] = '\0';
  return true;
}

// ---- The clock ---------------------------------------------------------

static CalendarTime PosixCurrentUtcTime() {
  // Taken on every record: the date by arithmetic, cheaper than gmtime_r.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return CalendarTimeOfSeconds(static_cast<std::int64_t>(now.tv_sec));
}

// ---- Memory --------------------------------------------------------------

static void* PosixAllocate(std::size_t size) {
  return new (std::nothrow) char[size];
}

static void PosixRelease(void* block) { delete[] static_cast<char*>(block); }

// ---- Text in the process locale -------------------------------------------

static std::size_t PosixCharacterLength(const char* text) {
  if (static_cast<unsigned char>(text[0]) < 0x80) return 1;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  std::size_t limit = MB_CUR_MAX;
  std::size_t available = strnlen(text, limit);
  std::size_t length = mbrlen(text, available, &state);
  // An invalid or incomplete sequence counts as one byte.
  if (length == static_cast<std::size_t>(-1) ||
      length == static_cast<std::size_t>(-2) || length == 0) {
    return 1;
  }
  return length;
}

static void PosixUpperCasePath(char*) {}

// ---- Lead bytes and file identity ------------------------------------------

static bool PosixIsLeadByte(unsigned char byte) {
  if (byte < 0x80) return false;
  // A byte that the locale takes as the start of an incomplete character.
  mbstate_t state;
  memset(&state, 0, sizeof state);
  const char text = static_cast<char>(byte);
  return mbrlen(&text, 1, &state) == static_cast<std::size_t>(-2);
}

static void FillIdentity(const struct stat& info, FileIdentity* identity) {
  identity->volume = static_cast<std::uint64_t>(info.st_dev);
  identity->index = static_cast<std::uint64_t>(info.st_ino);
}

static bool PosixIdentifyFile(FileHandle file, FileIdentity* identity) {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) return false;
  FillIdentity(info, identity);
  return true;
}

static bool PosixIdentifyPath(const char* path, FileIdentity* identity) {
  struct stat info;
  if (stat(path, &info) != 0) return false;
  FillIdentity(info, identity);
  return true;
}

// ---- The system's table of calls ------------------------------------------

const Calls kSystemCalls = {
    PosixOpenFile,       PosixCloseFile,      PosixReadFile,
    PosixWriteFile,      PosixSeekFile,       PosixTruncateFile,
    PosixLockFile,       PosixUnlockFile,     PosixPathExists,
    PosixMakeDirectory,  PosixRemoveFile,     PosixIdentifyFile,
    PosixIdentifyPath,   PosixCurrentUtcTime, PosixAllocate,
    PosixRelease,        PosixCharacterLength, PosixUpperCasePath,
    PosixIsLeadByte,     PosixWriteFileAt,
};

// ---- The descriptor limit --------------------------------------------------

std::size_t OpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20)) {
    return 1u << 20;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace platform
}  // namespace trlog
