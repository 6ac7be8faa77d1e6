// The one interface between the portable core and the operating system.
//
// The core (recording, file services, splitting) calls only what is declared
// here; platform_win32.cpp and platform_posix.cpp each implement all of it.
// Contents: file handles and opening; reading, writing and moving; files
// and directories by name; the clock; memory; file identity; text in
// the system's multibyte code page; the table of calls beneath all these,
// which tests may replace.
// The layer calls nothing above it.
#ifndef TRLOG_PLATFORM_H
#define TRLOG_PLATFORM_H

#include <cstddef>
#include <cstdint>

#include "base/calendar.h"

namespace trlog {
namespace platform {

// ---- File handles and opening -------------------------------------------

// An open file. The value is owned by whoever opened it and is released with
// CloseFile (or by a File, below).
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

enum class Access { Read, ReadWrite };

// Windows sharing: None lets no other handle open the file while this one is
// open; ReadWrite lets others read and write it. POSIX has no mandatory
// sharing, so there both modes open the file the same way.
enum class Share { None, ReadWrite };

enum class Disposition {
  OpenExisting,  // fail when the file does not exist
  CreateNew,     // fail when the file exists
  OpenAlways,    // open an existing file or create it, never truncating
};

// Why an open failed, as far as the core needs to tell.
enum class OpenError {
  None,
  NotFound,  // no such file, or a directory on the way does not exist
  Exists,    // CreateNew met an existing name
  Other,     // sharing violation, access denied, anything else
};

struct OpenOptions {
  Access access = Access::ReadWrite;
  Share share = Share::ReadWrite;
  Disposition disposition = Disposition::OpenExisting;
  bool random_access_hint = false;
  // POSIX: the open fails when the name itself is a symbolic link, so that
  // a link planted at an output's name never leads out of its directory.
  bool refuse_symbolic_link = false;
  // While this handle is open, RemoveFile of another opener leaves the file.
  // Windows keeps every open file so; POSIX holds a shared advisory lock on
  // it, which RemoveFile respects.
  bool keep_from_removal = false;
  // OpenAlways: the file is most likely not there yet, so creating it is
  // tried first (one call for a new file, two for an existing one).
  bool likely_new = false;
  // The caller opened this path before and found it a regular file: the
  // check is not made again.
  bool known_file = false;
};

// Opens path as asked; returns kNoFile on failure and, when error is given,
// stores why. Only a regular disk file opens: a directory, a FIFO or a
// device fails with Other, and opening it never waits. With OpenAlways, created (when given) tells whether the file
// was made by this call; the common case, an existing file, takes one call.
FileHandle OpenFile(const char* path, const OpenOptions& options,
                    OpenError* error = nullptr, bool* created = nullptr);

void CloseFile(FileHandle file);

// ---- Reading, writing and moving ------------------------------------------

// Reads up to count bytes at the current position. Returns false when the
// read fails; *got is the number of bytes that came (0 at the end of file).
bool ReadFile(FileHandle file, void* buffer, std::uint32_t count,
              std::uint32_t* got);

// Writes count bytes at the current position. Returns false when the write
// fails or is short.
bool WriteFile(FileHandle file, const void* buffer, std::uint32_t count);

// Writes count bytes at offset, whatever the handle's position (which
// POSIX leaves where it was and Windows moves past the bytes): one call
// where open-seek-write would take two. False when not all were written;
// those that were stay.
bool WriteFileAt(FileHandle file, std::int64_t offset, const void* buffer,
                 std::uint32_t count);

enum class SeekFrom { Begin, Current, End };

// Moves the position; returns false on failure. *position, when given,
// receives the new position counted from the start of the file.
bool SeekFile(FileHandle file, std::int64_t offset, SeekFrom from,
              std::int64_t* position = nullptr);

// Makes the current position the end of the file.
bool TruncateFile(FileHandle file);

// Writes count bytes at the end of the file in one write, under an
// exclusive lock of the file held for that write, so that entries appended
// by several processes at once never mix. A write that fails part-way is
// cut off again. Returns false when the write fails or is short.
bool AppendFile(FileHandle file, const void* buffer, std::uint32_t count);

// Owns one handle and closes it when it goes out of scope.
class File {
 public:
  File() = default;
  explicit File(FileHandle handle) : handle_(handle) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : handle_(other.Release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~File() { Reset(); }

  bool IsOpen() const { return handle_ != kNoFile; }
  FileHandle Handle() const { return handle_; }
  FileHandle Release() {
    FileHandle handle = handle_;
    handle_ = kNoFile;
    return handle;
  }
  void Reset(FileHandle handle = kNoFile) {
    if (handle_ != kNoFile) CloseFile(handle_);
    handle_ = handle;
  }

 private:
  FileHandle handle_ = kNoFile;
};

// ---- Files and directories by name ----------------------------------------

// True when a directory search for exactly this name finds an entry
// (Windows: FindFirstFileA; POSIX: stat).
bool PathExists(const char* path);

enum class MakeDirectoryResult { Created, AlreadyExists, Failed };

// Creates the last component of path only.
MakeDirectoryResult MakeDirectory(const char* path);

// Deletes a file; returns false when it could not be deleted, also because
// another handle opened with keep_from_removal holds it.
bool RemoveFile(const char* path);

// The separator between directory and file name: '\\' on Windows, '/' on
// POSIX.
char PathSeparator();

// The root below which the default recording directory lies: "C:" on
// Windows, $HOME on POSIX ("." when HOME is unset or empty). Written into
// buffer of size bytes; returns false when it does not fit.
bool DefaultDirectoryRoot(char* buffer, std::size_t size);

// ---- The clock ---------------------------------------------------------

using trlog::CalendarTime;

// The current UTC time from the system clock; milliseconds are dropped.
CalendarTime CurrentUtcTime();

// ---- Memory --------------------------------------------------------------

// Allocates size bytes; returns nullptr when the heap cannot give them.
void* Allocate(std::size_t size);

// Releases what Allocate gave; nullptr is ignored.
void Release(void* block);

// Owns one block from Allocate and releases it when it goes out of scope.
// A size of 0 allocates nothing; Data() is then nullptr, as it is when the
// allocation failed.
class Buffer {
 public:
  explicit Buffer(std::size_t size) { Reset(size); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { Release(data_); }

  char* Data() const { return data_; }

  // Releases the block and allocates one of size bytes in its place.
  void Reset(std::size_t size) {
    Release(data_);
    data_ = size != 0 ? static_cast<char*>(Allocate(size)) : nullptr;
  }

 private:
  char* data_ = nullptr;
};

// ---- File identity ---------------------------------------------------------

// Which file a name reaches, whatever its spelling (case, links, "./"):
// Windows: volume serial number and file index; POSIX: device and inode.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
};

inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

// The identity of an open file, or of the file at path (following links).
// False when it cannot be learned.
bool IdentifyFile(FileHandle file, FileIdentity* identity);
bool IdentifyPath(const char* path, FileIdentity* identity);

// How many files the process may hold open at once: POSIX, the soft limit
// of descriptors; Windows, whose handles have no small limit, a bound of
// its own.
std::size_t OpenFileLimit();

// ---- Text in the system's multibyte code page ---------------------------

// The number of bytes of the character that starts at text (1 or more): 2
// for a lead byte followed by its trail byte in a double-byte code page.
// Never runs past the terminating zero. Windows: the ANSI code page; POSIX:
// the C library's multibyte rules under the process locale.
std::size_t CharacterLength(const char* text);

// Upper-cases a source path in place as the system's file names fold case.
// Windows: single-byte a-z and every double-byte character of the ANSI code
// page that has an upper-case form, one whole character at a time. POSIX
// file names tell case apart, so there the path is left unchanged.
void UpperCasePath(char* path);

// True when byte opens a double-byte character of the system code page, so
// that it means nothing without a byte after it. Windows: the ANSI code
// page; POSIX: the process locale.
bool IsLeadByte(unsigned char byte);

// ---- The calls beneath -----------------------------------------------------

// The functions above that reach the operating system (file handles and
// their locks, files by name, file identity, the clock, the heap, the code
// page) forward to the table in use; AppendFile is made of the table's
// lock, seek, write and truncate, so a write the table fails part-way is
// cut off as the system's would be. Each platform file holds the system's
// own table; a test may put another in its place, one that fails the third
// write, say, and forwards the rest. The library itself never changes the
// table.
struct Calls {
  FileHandle (*open_file)(const char* path, const OpenOptions& options,
                          OpenError* error, bool* created);
  void (*close_file)(FileHandle file);
  bool (*read_file)(FileHandle file, void* buffer, std::uint32_t count,
                    std::uint32_t* got);
  bool (*write_file)(FileHandle file, const void* buffer,
                     std::uint32_t count);
  bool (*seek_file)(FileHandle file, std::int64_t offset, SeekFrom from,
                    std::int64_t* position);
  bool (*truncate_file)(FileHandle file);
  // The append's lock: an exclusive lock of the whole file, waited for;
  // false where it cannot be had (a file system that keeps no locks).
  // unlock_file lets go of a lock lock_file took.
  bool (*lock_file)(FileHandle file);
  void (*unlock_file)(FileHandle file);
  bool (*path_exists)(const char* path);
  MakeDirectoryResult (*make_directory)(const char* path);
  bool (*remove_file)(const char* path);
  bool (*identify_file)(FileHandle file, FileIdentity* identity);
  bool (*identify_path)(const char* path, FileIdentity* identity);
  CalendarTime (*current_utc_time)();
  void* (*allocate)(std::size_t size);
  void (*release)(void* block);
  std::size_t (*character_length)(const char* text);
  void (*upper_case_path)(char* path);
  bool (*is_lead_byte)(unsigned char byte);
  bool (*write_file_at)(FileHandle file, std::int64_t offset,
                        const void* buffer, std::uint32_t count);
};

// The operating system's own calls.
extern const Calls kSystemCalls;

// Puts calls (which must outlive their use) in place of the table in use
// and returns that table. Not safe while another thread calls the library.
const Calls* ReplaceCalls(const Calls* calls);

}  // namespace platform
}  // namespace trlog

#endif  // TRLOG_PLATFORM_H
