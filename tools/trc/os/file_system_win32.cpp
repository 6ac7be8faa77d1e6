// The tool's file calls on Windows (KERNEL32 and the C runtime's handles),
// behind os/file_system.h.
#include "os/file_system.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace trc {
namespace {

// The directory part of path, "." when it has none.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash + (path[slash] == ':' ? 1 : 0));
}

}  // namespace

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

// True when the entry found in directory is a file to take as a
// recording: no directory, and when it is a reparse point (a symbolic
// link), one that follow_link accepts.
bool IsRecordingEntry(const std::string& directory,
                      const WIN32_FIND_DATAA& found,
                      const LinkCheck& follow_link) {
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return true;
  }
  return follow_link && follow_link(directory + "\\" + found.cFileName);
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

int OutOfMemoryError() { return ERROR_NOT_ENOUGH_MEMORY; }

std::string ErrorText(int error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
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

std::string ReasonCannotAppend(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      return "it is a symbolic link, not followed";
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ErrorText(ERROR_DIRECTORY);
    HANDLE handle = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ErrorText(GetLastError());
    CloseHandle(handle);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return ErrorText(GetLastError());
  }
  ULARGE_INTEGER available;
  const std::string directory = DirectoryOf(path);
  if (GetDiskFreeSpaceExA(directory.c_str(), &available, nullptr, nullptr) &&
      available.QuadPart == 0) {
    return ErrorText(ERROR_DISK_FULL);
  }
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

std::string NewestRecording(const std::string& directory,
                            const LinkCheck& follow_link) {
  WIN32_FIND_DATAA found;
  HANDLE search =
      FindFirstFileA((directory + "\\GR??????.trc").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::string();
  std::string newest;
  ULONGLONG newest_time = 0;
  do {
    if (!IsRecordingName(found.cFileName) ||
        !IsRecordingEntry(directory, found, follow_link)) {
      continue;
    }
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

std::vector<std::string> RecordingsIn(const std::string& directory,
                                      const LinkCheck& follow_link) {
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found;
  HANDLE search =
      FindFirstFileA((directory + "\\GR??????.trc").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return paths;
  do {
    if (IsRecordingName(found.cFileName) &&
        IsRecordingEntry(directory, found, follow_link)) {
      paths.push_back(directory + "\\" + found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool ReadDirectory(const std::string& directory,
                   std::vector<std::string>* names, int* error) {
  names->clear();
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  do {
    if (std::strcmp(found.cFileName, ".") != 0 &&
        std::strcmp(found.cFileName, "..") != 0) {
      names->push_back(found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  const DWORD failure = GetLastError();
  FindClose(search);
  std::sort(names->begin(), names->end());
  if (failure != ERROR_NO_MORE_FILES) {
    *error = static_cast<int>(failure);
    return false;
  }
  return true;
}

std::string PathInDirectory(const std::string& directory,
                            const std::string& name) {
  return directory + "\\" + name;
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

bool PathIsThere(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool DeletePath(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0;
}

bool MakeDirectory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS &&
      KindOf(path) == PathKind::kDirectory) {
    return true;
  }
  SetLastError(error);
  return false;
}

void RemoveEmptyDirectory(const std::string& path) {
  RemoveDirectoryA(path.c_str());
}

std::int64_t FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    return -1;
  }
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) |
         data.nFileSizeLow;
}
std::string TemporaryDirectory() {
  char directory[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof directory, directory);
  std::string base = length > 0 && length < sizeof directory
                         ? std::string(directory, length)
                         : std::string(".\\");
  if (base.back() != '\\') base += '\\';
  return base;
}

std::FILE* CreateTemporaryFile(int* error) {
  const std::string base = TemporaryDirectory();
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
}

void UseBinaryStandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

}  // namespace trc
