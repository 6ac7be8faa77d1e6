#include "file_system.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#endif

#include <cstdlib>
#include <cstring>

namespace trc {
namespace {

// The directory part of path, "." when it has none.
std::string DirectoryOf(const std::string& path) {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("\\/:");
#else
  const std::size_t slash = path.find_last_of('/');
#endif
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash + (path[slash] == ':' ? 1 : 0));
}

// GRnnnppp.trc: a recording's file name.
bool IsRecordingName(const char* name) {
  if (std::strlen(name) != 12 || name[0] != 'G' || name[1] != 'R') {
    return false;
  }
  for (int i = 2; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return std::strcmp(name + 8, ".trc") == 0;
}

}  // namespace

#ifdef _WIN32

namespace {

struct FileIdentity {
  DWORD volume;
  DWORD high;
  DWORD low;
};

bool IdentityOfHandle(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
               information.nFileIndexLow};
  return identity->high != 0 || identity->low != 0;
}

bool IdentityOf(const std::string& path, FileIdentity* identity) {
  HANDLE handle = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOfHandle(handle, identity);
  CloseHandle(handle);
  return known;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.high == b.high && a.low == b.low;
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return path;
  return std::string(full, length);
}

}  // namespace

int LastSystemError() { return static_cast<int>(GetLastError()); }

PathKind KindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND: {
        // A name that a directory search finds is there all the same:
        // Wine shows a host's FIFO only so.
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return PathKind::kMissing;
        FindClose(search);
        return PathKind::kOther;
      }
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
        return PathKind::kMissingDirectory;
      default:
        return PathKind::kInaccessible;
    }
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory
                                                 : PathKind::kRegular;
}

std::string ErrorText(int error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "No such file or directory";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "In use by another program";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DIRECTORY:
      return "Is a directory";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    default:
      return "System error " + std::to_string(error);
  }
}

std::string ReasonCannotRead(const std::string& path) {
  switch (KindOf(path)) {
    case PathKind::kMissing:
      return ErrorText(ERROR_FILE_NOT_FOUND);
    case PathKind::kMissingDirectory:
      return ErrorText(ERROR_PATH_NOT_FOUND);
    case PathKind::kDirectory:
      return ErrorText(ERROR_DIRECTORY);
    default:
      break;
  }
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ErrorText(GetLastError());
  CloseHandle(handle);
  return std::string();
}

bool IsSameFile(const std::string& a, const std::string& b) {
  FileIdentity first, second;
  if (IdentityOf(a, &first) && IdentityOf(b, &second)) {
    return SameIdentity(first, second);
  }
  // Without file indexes, the full paths as the system folds their case.
  if (KindOf(a) != PathKind::kRegular || KindOf(b) != PathKind::kRegular) {
    return false;
  }
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE,
                        FullPath(a).c_str(), -1, FullPath(b).c_str(),
                        -1) == CSTR_EQUAL;
}

namespace {

// True when the standard handle which (STD_INPUT_HANDLE, ...) is the file
// at path.
bool StandardHandleIsFile(DWORD which, const std::string& path) {
  FileIdentity opened, file;
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_DISK &&
         IdentityOfHandle(handle, &opened) && IdentityOf(path, &file) &&
         SameIdentity(opened, file);
}

}  // namespace

bool StandardOutputIsFile(const std::string& path) {
  return StandardHandleIsFile(STD_OUTPUT_HANDLE, path);
}

bool ModificationTime(const std::string& path, std::int64_t* unix_ms) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    return false;
  }
  // 100 ns ticks since 1601-01-01.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  *unix_ms = static_cast<std::int64_t>(ticks / 10000) - 11644473600000LL;
  return true;
}

bool IsSymbolicLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool StandardInputIsFile(const std::string& path) {
  return StandardHandleIsFile(STD_INPUT_HANDLE, path);
}

std::string LinkTarget(const std::string& path) { return path; }

std::string IdentityOf(const std::string& path) {
  FileIdentity identity;
  if (!IdentityOf(path, &identity)) return std::string();
  return std::to_string(identity.volume) + ":" +
         std::to_string(identity.high) + ":" + std::to_string(identity.low);
}

std::string NewestRecording(const std::string& directory) {
  WIN32_FIND_DATAA found;
  HANDLE search =
      FindFirstFileA((directory + "\\GR??????.trc").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::string();
  std::string newest;
  ULONGLONG newest_time = 0;
  do {
    if (!IsRecordingName(found.cFileName)) continue;
    const ULONGLONG time =
        (static_cast<ULONGLONG>(found.ftLastWriteTime.dwHighDateTime) << 32) |
        found.ftLastWriteTime.dwLowDateTime;
    if (newest.empty() || time > newest_time ||
        (time == newest_time && newest < found.cFileName)) {
      newest = found.cFileName;
      newest_time = time;
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return newest.empty() ? newest : directory + "\\" + newest;
}

std::FILE* CreateFileBeside(const std::string& target, std::string* temporary,
                            int* error) {
  const std::string directory = DirectoryOf(target);
  char name[MAX_PATH];
  if (GetTempFileNameA(directory.c_str(), "trc", 0, name) == 0) {
    *error = static_cast<int>(GetLastError());
    return nullptr;
  }
  HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    DeleteFileA(name);
    return nullptr;
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  std::FILE* stream = descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
  if (stream == nullptr) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    if (descriptor < 0) {
      CloseHandle(handle);
    } else {
      _close(descriptor);
    }
    DeleteFileA(name);
    return nullptr;
  }
  *temporary = name;
  return stream;
}

bool MoveIntoPlace(const std::string& from, const std::string& to,
                   int* error) {
  if (MoveFileExA(from.c_str(), to.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    return true;
  }
  *error = static_cast<int>(GetLastError());
  return false;
}

void RemoveQuietly(const std::string& path) { DeleteFileA(path.c_str()); }

#else

namespace {

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

std::string NewestRecording(const std::string& directory) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return std::string();
  std::string newest;
  struct timespec newest_time = {0, 0};
  while (dirent* entry = readdir(listing)) {
    if (!IsRecordingName(entry->d_name)) continue;
    struct stat status;
    const std::string path = directory + "/" + entry->d_name;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      continue;
    }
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

#endif

std::string TemporaryDirectory() {
#ifdef _WIN32
  char directory[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof directory, directory);
  std::string base = length > 0 && length < sizeof directory
                         ? std::string(directory, length)
                         : std::string(".\\");
  if (base.back() != '\\') base += '\\';
#else
  const char* directory = std::getenv("TMPDIR");
  std::string base = directory && *directory ? directory : "/tmp";
  if (base.back() != '/') base += '/';
#endif
  return base;
}

std::FILE* CreateTemporaryFile(int* error) {
  const std::string base = TemporaryDirectory();
#ifdef _WIN32
  char name[MAX_PATH];
  if (GetTempFileNameA(base.c_str(), "trc", 0, name) == 0) {
    *error = static_cast<int>(GetLastError());
    return nullptr;
  }
  // The system deletes it once its handle is closed.
  HANDLE handle = CreateFileA(
      name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    DeleteFileA(name);
    return nullptr;
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  std::FILE* stream = descriptor < 0 ? nullptr : _fdopen(descriptor, "w+b");
  if (stream == nullptr) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    if (descriptor < 0) {
      CloseHandle(handle);
    } else {
      _close(descriptor);
    }
  }
  return stream;
#else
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
#endif
}

bool CopyStream(std::FILE* from, std::FILE* to) {
  char buffer[64 * 1024];
  std::size_t got;
  bool written = true;
  while ((got = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
    written = written && std::fwrite(buffer, 1, got, to) == got;
  }
  return written && !std::ferror(from);
}

std::string SpoolStandardInput(std::string* error) {
  const std::string base = TemporaryDirectory();
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::string path;
  int failure = 0;
  std::FILE* copy = CreateFileBeside(base + "stdin", &path, &failure);
  if (copy == nullptr) {
    *error = "cannot keep standard input in " + base + ": " +
             ErrorText(failure);
    return std::string();
  }
  bool written = CopyStream(stdin, copy);
  const bool read = !std::ferror(stdin);
  written = std::fclose(copy) == 0 && written;
  if (!read || !written) {
    *error = read ? "cannot keep standard input in " + base
                  : std::string("cannot read standard input");
    RemoveQuietly(path);
    return std::string();
  }
  return path;
}

}  // namespace trc
