// What the index and search commands ask of the operating system (native
// build only): a file's identity, size and modification time, absolute
// paths, files and directories that only their owner may read, and the
// machine's name.
#ifndef TRC_OS_INDEX_FILES_H
#define TRC_OS_INDEX_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace trc {

struct FileStatus {
  bool exists = false;
  bool regular = false;
  bool directory = false;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // since 1970 UTC
  std::string identity;          // device and file number
  int error = 0;                 // the system's, when it could not be told
};

// What path names, links followed.
FileStatus StatusOf(const std::string& path);

// path from the root, links resolved; path itself when that fails.
std::string AbsolutePath(const std::string& path);

// Makes directory and the ones above it that are missing, each readable
// by its owner only (mode 0700). False with the system's error.
bool MakePrivateDirectories(const std::string& directory, int* error);

// Creates path, which must not exist, as an empty file only its owner may
// read and write (mode 0600). False with the system's error (EEXIST when
// something is there).
bool CreatePrivateFile(const std::string& path, int* error);

// True when the system's error says the file was there already.
bool IsAlreadyThere(int error);

// True when the system's error says nothing is at the path.
bool IsNothingThere(int error);

// True when path is a symbolic link to nothing; *target gets where it
// points.
bool IsDanglingLink(const std::string& path, std::string* target);

// The system's error of opening the file at path for reading (and for
// writing when write), 0 when it opens; what it opens is closed at once.
int OpeningError(const std::string& path, bool write);

// Takes the group's and others' permissions from path (links followed) when
// the running user owns it; true at once when they have none. False with
// the system's error, EPERM when another user owns it.
bool MakeOwnerOnly(const std::string& path, int* error);

// True when the system's error says the file is another user's.
bool IsNotOwner(int error);

// The permission bits of path (0600 and the like); -1 when it cannot be told.
int PermissionsOf(const std::string& path);

// The machine's name; "localhost" when it cannot be told.
std::string HostName();

// The name of the user running trc; empty when it cannot be told.
std::string UserName();

}  // namespace trc

#endif  // TRC_OS_INDEX_FILES_H
