// Windows implementation of the platform interface, over KERNEL32 alone.
//
// Divisions, in order: file handles and opening; reading, writing, moving
// and locking; files and directories by name; the clock; memory; text in
// the ANSI code page; lead bytes and file identity; the table of these
// calls.
#include "platform/platform.h"

#include <windows.h>

#include <new>

namespace trlog {
namespace platform {

// ---- File handles and opening -------------------------------------------

static FileHandle Win32OpenFile(const char* path, const OpenOptions& options,
                                OpenError* error, bool* created) {
  DWORD access = GENERIC_READ;
  if (options.access == Access::ReadWrite) access |= GENERIC_WRITE;
  DWORD share = options.share == Share::ReadWrite
                    ? (FILE_SHARE_READ | FILE_SHARE_WRITE)
                    : 0;
  DWORD disposition = OPEN_EXISTING;
  switch (options.disposition) {
    case Disposition::OpenExisting: disposition = OPEN_EXISTING; break;
    case Disposition::CreateNew: disposition = CREATE_NEW; break;
    case Disposition::OpenAlways: disposition = OPEN_ALWAYS; break;
  }
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (options.random_access_hint) flags |= FILE_FLAG_RANDOM_ACCESS;

  HANDLE handle =
      CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error) {
      switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: *error = OpenError::NotFound; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: *error = OpenError::Exists; break;
        default: *error = OpenError::Other; break;
      }
    }
    return kNoFile;
  }
  const bool made = options.disposition == Disposition::CreateNew ||
                    (options.disposition == Disposition::OpenAlways &&
                     GetLastError() != ERROR_ALREADY_EXISTS);
  // Pipes and devices (a FIFO under Wine, a name such as NUL) are no files
  // to record into or split.
  if (!options.known_file && GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    if (error) *error = OpenError::Other;
    return kNoFile;
  }
  if (created) *created = made;
  if (error) *error = OpenError::None;
  return reinterpret_cast<FileHandle>(handle);
}

static void Win32CloseFile(FileHandle file) {
  CloseHandle(reinterpret_cast<HANDLE>(file));
}

// ---- Reading, writing, moving and locking ---------------------------------

static bool Win32ReadFile(FileHandle file, void* buffer, std::uint32_t count,
                          std::uint32_t* got) {
  DWORD read = 0;
  BOOL ok =
      ::ReadFile(reinterpret_cast<HANDLE>(file), buffer, count, &read, nullptr);
  *got = read;
  return ok != FALSE;
}

static bool Win32WriteFile(FileHandle file, const void* buffer,
                           std::uint32_t count) {
  DWORD written = 0;
  BOOL ok = ::WriteFile(reinterpret_cast<HANDLE>(file), buffer, count, &written,
                        nullptr);
  return ok != FALSE && written == count;
}

static bool Win32WriteFileAt(FileHandle file, std::int64_t offset,
                             const void* buffer, std::uint32_t count) {
  // On a handle opened for synchronous I/O the offset of OVERLAPPED says
  // where the write goes; the call returns once it is done.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD written = 0;
  BOOL ok = ::WriteFile(reinterpret_cast<HANDLE>(file), buffer, count, &written,
                        &at);
  return ok != FALSE && written == count;
}

static bool Win32SeekFile(FileHandle file, std::int64_t offset, SeekFrom from,
                          std::int64_t* position) {
  DWORD method = FILE_BEGIN;
  if (from == SeekFrom::Current) method = FILE_CURRENT;
  if (from == SeekFrom::End) method = FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER moved;
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(file), distance, &moved,
                        method)) {
    return false;
  }
  if (position) *position = moved.QuadPart;
  return true;
}

static bool Win32TruncateFile(FileHandle file) {
  return SetEndOfFile(reinterpret_cast<HANDLE>(file)) != FALSE;
}

static bool Win32LockFile(FileHandle file) {
  // The whole file, from the start to the largest offset there is.
  OVERLAPPED region = {};
  return LockFileEx(reinterpret_cast<HANDLE>(file), LOCKFILE_EXCLUSIVE_LOCK, 0,
                    MAXDWORD, MAXDWORD, &region) != FALSE;
}

static void Win32UnlockFile(FileHandle file) {
  OVERLAPPED region = {};
  UnlockFileEx(reinterpret_cast<HANDLE>(file), 0, MAXDWORD, MAXDWORD, &region);
}

// ---- Files and directories by name ----------------------------------------

static bool Win32PathExists(const char* path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

static MakeDirectoryResult Win32MakeDirectory(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return MakeDirectoryResult::Created;
  return GetLastError() == ERROR_ALREADY_EXISTS
             ? MakeDirectoryResult::AlreadyExists
             : MakeDirectoryResult::Failed;
}

static bool Win32RemoveFile(const char* path) {
  return DeleteFileA(path) != FALSE;
}

char PathSeparator() { return '\\'; }

bool DefaultDirectoryRoot(char* buffer, std::size_t size) {
  if (size < 3) return false;
  buffer[0] = 'C';
  buffer[1] = ':';
  buffer[2] = '\0';
  return true;
}

// ---- The clock ---------------------------------------------------------

static CalendarTime Win32CurrentUtcTime() {
  // Taken on every record: the file time and the date by arithmetic cost
  // less than GetSystemTime's conversion to fields. 100 ns units from 1601.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t units =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
      now.dwLowDateTime;
  constexpr std::int64_t kSeconds1601To1970 = 11644473600;
  return CalendarTimeOfSeconds(static_cast<std::int64_t>(units / 10000000u) -
                               kSeconds1601To1970);
}

// ---- Memory --------------------------------------------------------------

static void* Win32Allocate(std::size_t size) {
  return new (std::nothrow) char[size];
}

static void Win32Release(void* block) { delete[] static_cast<char*>(block); }

// ---- Text in the ANSI code page -------------------------------------------

static std::size_t Win32CharacterLength(const char* text) {
  if (IsDBCSLeadByte(static_cast<BYTE>(text[0])) && text[1] != '\0') return 2;
  return 1;
}

// Maps one double-byte character to its upper-case form through the system
// locale, keeping it when the mapping is not again one double-byte character
// (Wine maps a few characters to a single '?').
static void UpperCaseDoubleByte(char* character) {
  char mapped[8] = {};
  int length = LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, character,
                            2, mapped, sizeof mapped);
  if (length == 2 && IsDBCSLeadByte(static_cast<BYTE>(mapped[0])) &&
      mapped[1] != '\0') {
    character[0] = mapped[0];
    character[1] = mapped[1];
  }
}

static void Win32UpperCasePath(char* path) {
  for (char* p = path; *p != '\0';) {
    if (Win32CharacterLength(p) == 2) {
      UpperCaseDoubleByte(p);
      p += 2;
    } else {
      if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
      ++p;
    }
  }
}

// ---- Lead bytes and file identity ------------------------------------------

static bool Win32IsLeadByte(unsigned char byte) {
  return IsDBCSLeadByte(byte) != 0;
}

static bool Win32IdentifyFile(FileHandle file, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(file), &info)) {
    return false;
  }
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                    info.nFileIndexLow;
  return true;
}

static bool Win32IdentifyPath(const char* path, FileIdentity* identity) {
  // No access asked: only the file's attributes are read, and a file that
  // others hold without sharing can be identified too.
  HANDLE file = CreateFileA(path, 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE |
                                FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known =
      Win32IdentifyFile(reinterpret_cast<FileHandle>(file), identity);
  CloseHandle(file);
  return known;
}

// ---- The system's table of calls ------------------------------------------

const Calls kSystemCalls = {
    Win32OpenFile,       Win32CloseFile,       Win32ReadFile,
    Win32WriteFile,      Win32SeekFile,        Win32TruncateFile,
    Win32LockFile,       Win32UnlockFile,      Win32PathExists,
    Win32MakeDirectory,  Win32RemoveFile,      Win32IdentifyFile,
    Win32IdentifyPath,   Win32CurrentUtcTime,  Win32Allocate,
    Win32Release,        Win32CharacterLength, Win32UpperCasePath,
    Win32IsLeadByte,     Win32WriteFileAt,
};

// ---- The handle bound -------------------------------------------------------

std::size_t OpenFileLimit() { return 8192; }

}  // namespace platform
}  // namespace trlog
