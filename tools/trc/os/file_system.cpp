// The tool's file calls that are the same on every system: a recording's
// file name, a stream copied through one buffer, standard input kept in a
// file. The rest is in file_system_posix.cpp and file_system_win32.cpp.
#include "os/file_system.h"

#include <cstring>

namespace trc {

bool IsRecordingName(const char* name) {
  if (std::strlen(name) != 12 || name[0] != 'G' || name[1] != 'R') {
    return false;
  }
  for (int i = 2; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return std::strcmp(name + 8, ".trc") == 0;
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
  UseBinaryStandardInput();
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
