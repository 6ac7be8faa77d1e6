// PackedText: zlib's deflate in pieces of 64 KiB, each piece's output
// turned into base64 as it comes, with the bytes of an unfinished group
// carried to the next.
#include "export/packed_text.h"

#include <new>
#include <vector>

#ifdef TRC_HAVE_ZLIB
#include <zlib.h>
#endif

namespace trc {
namespace {

const char kBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

#ifdef TRC_HAVE_ZLIB
struct PackedText::Deflater {
  z_stream stream = {};
  bool open = false;
  std::vector<unsigned char> output = std::vector<unsigned char>(kPiece);
  ~Deflater() {
    if (open) deflateEnd(&stream);
  }
};

const char* PackedText::Packing() { return "deflate"; }
#else
struct PackedText::Deflater {};

const char* PackedText::Packing() { return "none"; }
#endif

PackedText::PackedText(BlockWriter* out) : out_(out) {
#ifdef TRC_HAVE_ZLIB
  deflater_.reset(new (std::nothrow) Deflater);
  failed_ = deflater_ == nullptr ||
            deflateInit(&deflater_->stream, Z_DEFAULT_COMPRESSION) != Z_OK;
  if (!failed_) deflater_->open = true;
#endif
}

PackedText::~PackedText() = default;

void PackedText::Encode(const unsigned char* bytes, std::size_t count) {
  char text[4 * (kPiece / 3 + 2)];
  std::size_t used = 0;
  auto group = [&](const unsigned char* g) {
    text[used++] = kBase64[g[0] >> 2];
    text[used++] = kBase64[((g[0] & 3) << 4) | (g[1] >> 4)];
    text[used++] = kBase64[((g[1] & 15) << 2) | (g[2] >> 6)];
    text[used++] = kBase64[g[2] & 63];
  };
  while (count > 0) {
    while (carried_ < 3 && count > 0) {
      carry_[carried_++] = *bytes++;
      --count;
    }
    if (carried_ < 3) break;
    group(carry_);
    carried_ = 0;
    // Whole groups straight from the input, as many as the text holds.
    while (count >= 3 && used + 4 <= sizeof text) {
      group(bytes);
      bytes += 3;
      count -= 3;
    }
    if (used + 4 > sizeof text) {
      failed_ = !out_->Write(text, used) || failed_;
      used = 0;
    }
  }
  if (used > 0) failed_ = !out_->Write(text, used) || failed_;
}

bool PackedText::Write(const char* bytes, std::size_t count) {
  if (failed_ || finished_) return false;
#ifdef TRC_HAVE_ZLIB
  z_stream& stream = deflater_->stream;
  while (count > 0 && !failed_) {
    const std::size_t take = count < kPiece ? count : kPiece;
    stream.next_in =
        reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    stream.avail_in = static_cast<uInt>(take);
    do {
      stream.next_out = deflater_->output.data();
      stream.avail_out = static_cast<uInt>(kPiece);
      if (deflate(&stream, Z_NO_FLUSH) == Z_STREAM_ERROR) {
        failed_ = true;
        break;
      }
      Encode(deflater_->output.data(), kPiece - stream.avail_out);
    } while (stream.avail_out == 0);
    bytes += take;
    count -= take;
  }
#else
  Encode(reinterpret_cast<const unsigned char*>(bytes), count);
#endif
  return !failed_;
}

bool PackedText::Finish() {
  if (finished_) return !failed_;
  finished_ = true;
#ifdef TRC_HAVE_ZLIB
  if (!failed_) {
    z_stream& stream = deflater_->stream;
    stream.next_in = nullptr;
    stream.avail_in = 0;
    int result = Z_OK;
    do {
      stream.next_out = deflater_->output.data();
      stream.avail_out = static_cast<uInt>(kPiece);
      result = deflate(&stream, Z_FINISH);
      if (result == Z_STREAM_ERROR) {
        failed_ = true;
        break;
      }
      Encode(deflater_->output.data(), kPiece - stream.avail_out);
    } while (result != Z_STREAM_END);
  }
#endif
  if (carried_ > 0 && !failed_) {
    const unsigned char last[3] = {
        carry_[0], static_cast<unsigned char>(carried_ > 1 ? carry_[1] : 0), 0};
    char text[4] = {kBase64[last[0] >> 2],
                    kBase64[((last[0] & 3) << 4) | (last[1] >> 4)],
                    carried_ > 1 ? kBase64[(last[1] & 15) << 2] : '=', '='};
    failed_ = !out_->Write(text, 4);
    carried_ = 0;
  }
  return !failed_;
}

}  // namespace trc
