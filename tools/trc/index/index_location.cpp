// The default place of the index, in the user's data directory.
#include "index/index_location.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/escaped_text.h"
#include "os/index_files.h"

namespace trc {

std::string DefaultIndexPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') {
    return std::string(data) + "/trc/index.db";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return std::string(home) + "/.local/share/trc/index.db";
  }
  return std::string();
}

bool MakeDefaultIndexDirectory(const std::string& index_path, bool make_missing,
                               std::string* error) {
  const std::size_t slash = index_path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  const std::string directory = index_path.substr(0, slash);
  if (!make_missing && !StatusOf(directory).exists) return true;
  int failure = 0;
  if (!MakePrivateDirectories(directory, &failure)) {
    *error = "cannot make the directory '" + EscapedPath(directory) + "' of the index: " +
             std::strerror(failure);
    return false;
  }
  // One made before, or by hand, may let others in: it is made private too.
  if (!MakeOwnerOnly(directory, &failure)) {
    *error = CannotMakePrivate("the directory '" + directory +
                                   "' of the index",
                               directory, failure);
    return false;
  }
  return true;
}

std::string CannotMakePrivate(const std::string& what, const std::string& path,
                              int failure) {
  if (!IsNotOwner(failure)) {
    return what + " cannot be made private: " + std::strerror(failure);
  }
  char mode[16];
  std::snprintf(mode, sizeof mode, "%04o", PermissionsOf(path) & 07777);
  return what + " lets others in (mode " + mode +
         ") and is another user's, so trc cannot make it private; it is "
         "left as it is";
}

}  // namespace trc
