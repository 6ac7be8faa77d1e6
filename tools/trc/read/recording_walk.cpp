// The walk of directory trees for recordings, on the tool's file-system
// layer.
#include "read/recording_walk.h"

#include <cstdio>

#include "cli/console.h"
#include "cli/escaped_text.h"
#include "os/file_system.h"

namespace trc {

bool IsRecordingFileName(const std::string& name) {
  if (name.size() != 12 || (name[0] != 'G' && name[0] != 'g') ||
      (name[1] != 'R' && name[1] != 'r')) {
    return false;
  }
  for (int i = 2; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  std::string extension = name.substr(8);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".trc";
}

bool RecordingWalk::Walk(const std::string& directory) {
  if (!Visit(directory, 0)) return false;
  // The links found lead on only to what their walk has not seen.
  while (!links_.empty()) {
    std::vector<std::pair<std::string, int>> links;
    links.swap(links_);
    for (const auto& link : links) {
      if (!Visit(link.first, link.second)) return false;
    }
  }
  for (std::string& path : linked_files_) {
    if (Stopped()) return false;
    if (files_.insert(IdentityOf(path)).second) {
      found_->push_back(std::move(path));
    }
  }
  linked_files_.clear();
  return true;
}

void RecordingWalk::Given(const std::string& path) {
  const std::string identity = IdentityOf(path);
  if (!identity.empty()) files_.insert(identity);
}

bool RecordingWalk::Stopped() {
  if (StopRequested()) *interrupted_ = true;
  return *interrupted_;
}

// Reads one directory unless it was read already.
bool RecordingWalk::Visit(const std::string& directory, int depth) {
  if (Stopped()) return false;
  if (KindOf(directory) != PathKind::kDirectory ||
      !directories_.insert(IdentityOf(directory)).second) {
    return true;
  }
  std::vector<std::string> names;
  int error = 0;
  if (!ReadDirectory(directory, &names, &error)) {
    std::fprintf(stderr, "trc %s: cannot read the directory '%s': %s\n",
                 command_, EscapedPath(directory).c_str(),
                 ErrorText(error).c_str());
    ++*failed_;
    return true;
  }
  const std::set<std::string> all(names.begin(), names.end());
  for (const std::string& name : names) {
    if (Stopped()) return false;
    const std::string path = PathInDirectory(directory, name);
    const PathKind kind = KindOf(path);
    const bool link = IsSymbolicLink(path);
    if (kind == PathKind::kDirectory) {
      // A directory named after a recording beside it holds that
      // recording's outputs; 64 levels are past any archive's.
      const bool outputs = all.count(name + ".trc") != 0 ||
                           all.count(name + ".TRC") != 0;
      if (outputs || depth >= 64) continue;
      if (link) {
        links_.emplace_back(path, depth + 1);
      } else if (!Visit(path, depth + 1)) {
        return false;
      }
    } else if (kind == PathKind::kRegular && IsRecordingFileName(name)) {
      if (link) {
        linked_files_.push_back(path);
      } else if (files_.insert(IdentityOf(path)).second) {
        found_->push_back(path);
      }
    }
  }
  return true;
}

}  // namespace trc
