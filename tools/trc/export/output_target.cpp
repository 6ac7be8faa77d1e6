#include "export/output_target.h"

#include <cerrno>
#include <cstring>

#include "cli/escaped_text.h"
#include "cli/file_jobs.h"
#include "os/file_system.h"

namespace trc {

BlockWriter::BlockWriter(std::FILE* out)
    : out_(out), block_(new char[kBlockSize]) {}

bool BlockWriter::Flush() {
  if (used_ > 0 && !failed_) {
    failed_ = std::fwrite(block_.get(), 1, used_, out_) != used_;
  }
  used_ = 0;
  return !failed_;
}

bool BlockWriter::WriteThrough(const char* bytes, std::size_t count) {
  if (!Flush()) return false;
  if (count >= kBlockSize) {
    failed_ = std::fwrite(bytes, 1, count, out_) != count;
    return !failed_;
  }
  std::memcpy(block_.get(), bytes, count);
  used_ = count;
  return true;
}

OutputTarget::~OutputTarget() {
  if (stream_ != nullptr && !is_standard_output()) std::fclose(stream_);
  if (!temporary_.empty()) RemoveQuietly(temporary_);
}

bool OutputTarget::Open(const std::string& path,
                        const std::vector<std::string>& inputs,
                        bool overwrite, std::string* error) {
  if (path == "-") {
    for (const std::string& input : inputs) {
      if (StandardOutputIsFile(input)) {
        *error = "refusing to write to standard output: it is '" + EscapedPath(input) +
                 "', the file being read";
        return false;
      }
    }
    path_ = path;
    stream_ = Out();
    standard_output_ = true;
    return true;
  }
  for (const std::string& input : inputs) {
    // "-" reads standard input, which may be the file at path itself.
    if (input == "-" && StandardInputIsFile(path)) {
      *error = "refusing to overwrite '" + EscapedPath(path) +
               "': it is standard input, the file being read";
      return false;
    }
    if (IsSameFile(path, input)) {
      *error = "refusing to overwrite '" + EscapedPath(path) + "': it is " +
               (path == input ? std::string("the file being read")
                              : "'" + EscapedPath(input) + "', the file being read");
      return false;
    }
  }
  switch (KindOf(path)) {
    case PathKind::kMissing:
      break;
    case PathKind::kRegular:
      if (!overwrite) {
        *error = "refusing to overwrite '" + EscapedPath(path) +
                 "': it exists (--overwrite replaces it)";
        return false;
      }
      break;
    case PathKind::kDirectory:
      *error = "cannot write '" + EscapedPath(path) + "': Is a directory";
      return false;
    case PathKind::kMissingDirectory:
      *error = "cannot write '" + EscapedPath(path) + "': No such directory";
      return false;
    case PathKind::kOther:
    case PathKind::kInaccessible:
      *error = "cannot write '" + EscapedPath(path) + "': not a regular file";
      return false;
  }
  // A link is followed: the file it leads to is replaced, not the link.
  path_ = LinkTarget(path);
  int failure = 0;
  stream_ = CreateFileBeside(path_, &temporary_, &failure);
  if (stream_ == nullptr) {
    *error = "cannot write '" + EscapedPath(path) + "': " + ErrorText(failure);
    return false;
  }
  return true;
}

bool OutputTarget::Commit(std::string* error) {
  if (stream_ == nullptr) return false;
  errno = 0;
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (is_standard_output()) {
    if (!flushed) *error = WriteFailure();
    return flushed;
  }
  if (!flushed) *error = WriteFailure();
  const bool closed = std::fclose(stream_) == 0;
  if (flushed && !closed) *error = WriteFailure();
  stream_ = nullptr;
  int failure = 0;
  if (!flushed || !closed) {
  } else if (!MoveIntoPlace(temporary_, path_, &failure)) {
    *error = "cannot write '" + EscapedPath(path_) + "': " + ErrorText(failure);
  } else {
    temporary_.clear();
    return true;
  }
  RemoveQuietly(temporary_);
  temporary_.clear();
  return false;
}

std::string OutputTarget::WriteFailure() const {
  // errno holds the C library's reason for the failed write, if it gave one.
  const std::string reason =
      errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
  if (is_standard_output()) return "cannot write to standard output" + reason;
  return "cannot write '" + EscapedPath(path_) + "'" + reason;
}

}  // namespace trc
