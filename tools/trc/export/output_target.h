// A file that trc writes. It is checked before anything is written (never a
// file being read, whatever the path's spelling or links; never an existing
// file unless replacing was asked for), written beside itself under a name
// of its own and renamed into place once complete, so that a failed run
// leaves no part of a file behind. "-" names standard output.
#ifndef TRC_OUTPUT_TARGET_H
#define TRC_OUTPUT_TARGET_H

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace trc {

// Output gathered in large blocks before it goes to a stream: one write
// per block however small the pieces, and the memory the same whatever
// the output's length.
class BlockWriter {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  explicit BlockWriter(std::FILE* out);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // False once a write to the stream failed.
  bool Write(const char* bytes, std::size_t count) {
    if (count <= kBlockSize - used_) {
      std::memcpy(block_.get() + used_, bytes, count);
      used_ += count;
      return !failed_;
    }
    return WriteThrough(bytes, count);
  }
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }

  // Room for count bytes (kBlockSize at most) at the end of the block, to
  // be written in place and then kept with Used; null when a write failed.
  char* Room(std::size_t count) {
    if (count > kBlockSize - used_ && !Flush()) return nullptr;
    return block_.get() + used_;
  }
  void Used(std::size_t count) { used_ += count; }

  // Hands what the block holds to the stream (which still buffers it).
  bool Flush();

 private:
  bool WriteThrough(const char* bytes, std::size_t count);

  std::FILE* out_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

class OutputTarget {
 public:
  OutputTarget() = default;
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;
  ~OutputTarget();  // removes what was written unless committed

  // Checks path against the inputs and opens it for writing. False with a
  // message for standard error in *error ("refusing to overwrite 'x': ...",
  // "cannot write 'x': Permission denied").
  bool Open(const std::string& path, const std::vector<std::string>& inputs,
            bool overwrite, std::string* error);

  std::FILE* stream() const { return stream_; }
  bool is_standard_output() const { return standard_output_; }

  // Writes everything out and puts the file in place. False with *error;
  // nothing is left of the file then.
  bool Commit(std::string* error);

  // The message for a write to stream() that failed, with the C library's
  // reason (errno) when it gave one; what was written is dropped unless
  // committed.
  std::string WriteFailure() const;

 private:
  std::string path_;       // where the file goes
  std::string temporary_;  // where it is written until committed
  std::FILE* stream_ = nullptr;
  bool standard_output_ = false;  // stream_ is trc's standard output
};

}  // namespace trc

#endif  // TRC_OUTPUT_TARGET_H
