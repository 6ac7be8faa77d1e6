// What the tool asks of the file system beyond the library's platform
// layer: what a path names, whether two paths name one file, the system's
// reason for a failure in English, and files written beside their target
// and renamed into place.
#ifndef TRC_FILE_SYSTEM_H
#define TRC_FILE_SYSTEM_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trc {

enum class PathKind {
  kMissing,           // nothing of that name in an existing directory
  kMissingDirectory,  // a directory on the way does not exist
  kRegular,
  kDirectory,
  kOther,         // a device, a pipe, a socket
  kInaccessible,  // the system would not say (a directory not searchable)
};

// What path names, links followed.
PathKind KindOf(const std::string& path);

// Whether a symbolic link that bears a recording's name is followed: the
// caller's look at the file it leads to (its path given through the link).
using LinkCheck = std::function<bool(const std::string& path)>;

// The recordings of directory, named as the library names them
// (GRnnnppp.trc), as paths, in the order of their names. A symbolic link
// (on Windows: a reparse point) is among them only when follow_link says
// so; without follow_link, none is.
std::vector<std::string> RecordingsIn(const std::string& directory,
                                      const LinkCheck& follow_link);

// The names in directory, "." and ".." left out, sorted; false with the
// system's error (for ErrorText) in *error when it cannot be read.
bool ReadDirectory(const std::string& directory,
                   std::vector<std::string>* names, int* error);

// The path of name in directory, joined by the system's separator.
std::string PathInDirectory(const std::string& directory,
                            const std::string& name);

// The modification time of the file at path, Unix time in milliseconds;
// false when it cannot be had.
bool ModificationTime(const std::string& path, std::int64_t* unix_ms);

// The error of the system call that failed last on this thread: errno
// natively, GetLastError on Windows; for ErrorText.
int LastSystemError();

// The system's error for memory that could not be had (ENOMEM natively,
// ERROR_NOT_ENOUGH_MEMORY on Windows); for ErrorText.
int OutOfMemoryError();

// The reason for a failure of the system (errno natively, GetLastError on
// Windows) as a GNU system words it: "No such file or directory",
// "Permission denied", "Is a directory".
std::string ErrorText(int error);

// Why path cannot be opened for reading, found by looking at it and trying:
// "No such file or directory", "No such directory", "Is a directory", or
// the system's reason. Empty when it can be opened after all.
std::string ReasonCannotRead(const std::string& path);

// Why the file at path cannot be appended to (created when missing), found
// afterwards by looking at it and trying, nothing written or created: "Is
// a directory", "it is a symbolic link, not followed", the directory's
// "Permission denied", "No space left on device" and the like. Empty when
// it looks writable after all.
std::string ReasonCannotAppend(const std::string& path);

// True when both paths name one existing file, whatever their spelling:
// hard and symbolic links and case folding included.
bool IsSameFile(const std::string& a, const std::string& b);

// What tells the file at path from any other while it exists (device and
// file number); empty when it cannot be told.
std::string IdentityOf(const std::string& path);

// The recording file (GRnnnppp.trc) of directory written to last; empty
// when it holds none. Symbolic links are taken as RecordingsIn takes them.
std::string NewestRecording(const std::string& directory,
                            const LinkCheck& follow_link);

// True when name is a recording's file name: GRnnnppp.trc.
bool IsRecordingName(const char* name);

// True when standard output is the file at path.
bool StandardOutputIsFile(const std::string& path);

// True when standard input is the file at path.
bool StandardInputIsFile(const std::string& path);

// True when path itself is a symbolic link (on Windows: a reparse point),
// whether or not it leads anywhere.
bool IsSymbolicLink(const std::string& path);

// The file a symbolic link at path leads to, or path itself.
std::string LinkTarget(const std::string& path);

// Creates a new file for writing beside target (same directory, a name of
// its own); its path goes to *temporary. Null with the system's error in
// *error when it cannot be made.
std::FILE* CreateFileBeside(const std::string& target, std::string* temporary,
                            int* error);

// Renames from onto to, replacing a file there. False with *error.
bool MoveIntoPlace(const std::string& from, const std::string& to,
                   int* error);

// Deletes a file; quiet when it is not there.
void RemoveQuietly(const std::string& path);

// Whether a directory entry of that name is there (links followed, as the
// library's split looks).
bool PathIsThere(const std::string& path);

// Deletes the file path names (a link itself, never what it names); false,
// with the system's error for LastSystemError, when it cannot be deleted.
bool DeletePath(const std::string& path);

// Makes the directory path (its last level); true when it is there
// already. False, with the system's error, when it can be neither.
bool MakeDirectory(const std::string& path);

// Removes the directory path when it is empty; quiet when it cannot.
void RemoveEmptyDirectory(const std::string& path);

// The size of the file path names (links followed); -1 when there is none.
std::int64_t FileSizeOf(const std::string& path);

// The system's directory for temporary files, with a separator at its end.
std::string TemporaryDirectory();

// Reads standard input as it is, with no line ends translated (Windows'
// text mode); nothing to do elsewhere.
void UseBinaryStandardInput();

// Copies standard input to its end into a new file of the system's
// temporary directory and returns its path; empty, with the reason in
// *error, when it cannot.
std::string SpoolStandardInput(std::string* error);

// Opens a new file without a name in the system's temporary directory, for
// reading and writing; it is gone once closed. Null with the system's
// error in *error when it cannot be made.
std::FILE* CreateTemporaryFile(int* error);

// A stream that is closed when its owner goes.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// Copies the rest of from to to through one buffer. False when from could
// not be read or to not written.
bool CopyStream(std::FILE* from, std::FILE* to);

}  // namespace trc

#endif  // TRC_FILE_SYSTEM_H
