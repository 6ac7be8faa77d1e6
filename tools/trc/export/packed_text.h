// Text packed for a page: deflated (zlib's format, which the browser's
// DecompressionStream("deflate") unpacks) and written as base64, a piece at
// a time, so that neither the text nor its packed form is ever held whole.
// Base64 holds no byte that HTML or a terminal gives a meaning to.
#ifndef TRC_EXPORT_PACKED_TEXT_H
#define TRC_EXPORT_PACKED_TEXT_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "export/output_target.h"

namespace trc {

class PackedText {
 public:
  // "deflate" when trc was built with zlib, else "none" (base64 alone).
  static const char* Packing();

  // With background, the packing runs on a thread of its own beside the
  // caller's (the same bytes come out): nothing else may write to out
  // until Finish.
  explicit PackedText(BlockWriter* out, bool background = false);
  ~PackedText();
  PackedText(const PackedText&) = delete;
  PackedText& operator=(const PackedText&) = delete;

  // False once the packing or a write failed.
  bool Write(const char* bytes, std::size_t count);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Writes the end of the packed text, its base64 padding included. Once.
  bool Finish();

 private:
  struct Deflater;    // zlib's stream, when built with it
  struct Background;  // the thread that packs, and the text handed to it
  void Pack(const char* bytes, std::size_t count);
  void Encode(const unsigned char* bytes, std::size_t count);
  void StopBackground();

  BlockWriter* out_;
  std::unique_ptr<Deflater> deflater_;
  std::unique_ptr<Background> background_;
  unsigned char carry_[3] = {};  // bytes not yet a whole base64 group
  std::size_t carried_ = 0;
  std::atomic<bool> failed_{false};
  bool finished_ = false;
};

}  // namespace trc

#endif  // TRC_EXPORT_PACKED_TEXT_H
