// PackedText: zlib's deflate in pieces of 64 KiB, each piece's output
// turned into base64 as it comes, with the bytes of an unfinished group
// carried to the next.
#include "export/packed_text.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef TRC_HAVE_ZLIB
#include <zlib.h>
#endif

namespace trc {
namespace {

const char kBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kPiece = 64 * 1024;
// Text handed to the background thread at once, and how much may wait.
constexpr std::size_t kBatch = 128 * 1024;
constexpr std::size_t kBatchesWaiting = 2;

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

// The text of the Writes, with the size of each, so that the thread packs
// them in the same calls as Write would.
struct Batch {
  std::string bytes;
  std::vector<std::uint32_t> sizes;
};

struct PackedText::Background {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Batch> waiting;
  bool done = false;  // no more batches come
  Batch filling;      // the caller's, not yet handed over
  std::thread thread;
};

PackedText::PackedText(BlockWriter* out, bool background) : out_(out) {
#ifdef TRC_HAVE_ZLIB
  deflater_.reset(new (std::nothrow) Deflater);
  failed_ = deflater_ == nullptr ||
            deflateInit(&deflater_->stream, Z_DEFAULT_COMPRESSION) != Z_OK;
  if (!failed_) deflater_->open = true;
#endif
  if (!background || failed_) return;
  background_.reset(new (std::nothrow) Background);
  if (background_ == nullptr) return;
  Background* b = background_.get();
  // Without a thread the packing is done in the caller's.
  try {
    b->thread = std::thread([this, b] {
      std::unique_lock<std::mutex> lock(b->mutex);
      for (;;) {
        b->changed.wait(lock, [b] { return b->done || !b->waiting.empty(); });
        if (b->waiting.empty()) return;
        Batch batch = std::move(b->waiting.front());
        b->waiting.pop_front();
        b->changed.notify_all();
        lock.unlock();
        const char* at = batch.bytes.data();
        for (std::uint32_t size : batch.sizes) {
          Pack(at, size);
          at += size;
        }
        lock.lock();
      }
    });
  } catch (const std::system_error&) {
    background_.reset();
  }
}

PackedText::~PackedText() { StopBackground(); }

// Hands over what is left and waits for the thread to pack it.
void PackedText::StopBackground() {
  if (background_ == nullptr) return;
  Background* b = background_.get();
  {
    std::lock_guard<std::mutex> lock(b->mutex);
    if (!b->filling.sizes.empty()) b->waiting.push_back(std::move(b->filling));
    b->done = true;
  }
  b->changed.notify_all();
  b->thread.join();
  background_.reset();
}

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
  if (background_ == nullptr) {
    Pack(bytes, count);
    return !failed_;
  }
  Background* b = background_.get();
  // Pieces larger than a size field holds go in several Writes' worth,
  // each packed as Write packs it.
  while (count > 0) {
    const std::size_t take = count < kBatch ? count : kBatch;
    b->filling.bytes.append(bytes, take);
    b->filling.sizes.push_back(static_cast<std::uint32_t>(take));
    bytes += take;
    count -= take;
    if (b->filling.bytes.size() >= kBatch) {
      std::unique_lock<std::mutex> lock(b->mutex);
      b->changed.wait(lock, [b] { return b->waiting.size() < kBatchesWaiting; });
      b->waiting.push_back(std::move(b->filling));
      b->filling = Batch();
      b->changed.notify_all();
    }
  }
  return !failed_;
}

// Deflates the text of one Write, a piece at a time, and encodes what
// comes out.
void PackedText::Pack(const char* bytes, std::size_t count) {
  if (failed_) return;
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
}

bool PackedText::Finish() {
  if (finished_) return !failed_;
  finished_ = true;
  StopBackground();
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
