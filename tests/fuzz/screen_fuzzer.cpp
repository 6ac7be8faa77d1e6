// libFuzzer target of the screen model: random and hostile terminal data,
// in pieces, with resizes between them (in a second replay, one at a
// hostile size between every pair), through ScreenLines. Each line it
// gives must be text without control characters, of bounded length, that
// appeared no later than it went; the final screen comes last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "screen/screen_lines.h"
#include "read/text_encoding.h"

namespace {

class CheckedLines : public trc::ScreenLineSink {
 public:
  void TakeLine(const trc::ScreenLine& line) override {
    if (line.text.empty() || line.text.size() > trc::kMostLineBytes) std::abort();
    for (unsigned char c : line.text) {
      if (c < 0x20 || c == 0x7F) std::abort();
    }
    if (line.appeared.seconds > line.went.seconds) std::abort();
    if (final_seen_ && !line.on_final_screen) std::abort();
    final_seen_ = final_seen_ || line.on_final_screen;
  }

 private:
  bool final_seen_ = false;
};

// Sizes a terminal may be given that the emulator takes least well: one
// row, one column (clipped to the least), both, the largest screen the
// clip lets through either way (only twice: each costs a read of all its
// cells), the largest sides, sizes past them, and common ones.
constexpr int kHostileSizes[][2] = {
    {80, 1},  {1, 24},     {1, 1},     {1000, 160}, {160, 1000},
    {1000, 1}, {2, 1000},  {12000, 3}, {0, 12000},  {0, 0},
    {80, 24}, {132, 3},    {3, 50},
};
constexpr std::size_t kHostileCount =
    sizeof kHostileSizes / sizeof kHostileSizes[0];

// Replays the pieces; with hostile, each pair of pieces has a resize to one
// of kHostileSizes between them, chosen by the count of pieces and the
// length byte of the next.
void Replay(const std::uint8_t* data, std::size_t size, bool hostile) {
  const trc::Encoding encoding =
      (data[0] & 1) ? trc::Encoding::kGbk : trc::Encoding::kUtf8;
  const int columns = 1 + ((data[0] >> 1) & 7) * 40;
  const int rows = 1 + ((data[0] >> 4) & 15) * 4;
  CheckedLines lines;
  trc::ScreenLines screen(columns, rows, encoding, &lines);
  trc::ScreenMoment at;
  std::size_t offset = 1;
  std::size_t pieces = 0;
  while (offset < size) {
    const std::size_t length = data[offset++];
    at.record += 1;
    at.seconds += 1;
    if (hostile && pieces > 0) {
      const int* sides = kHostileSizes[(pieces + length) % kHostileCount];
      screen.Resize(sides[0], sides[1], at);
    }
    ++pieces;
    if (length == 0xFF && offset + 2 <= size) {
      screen.Resize(data[offset] * 97 % 12000, data[offset + 1] * 89 % 12000,
                    at);
      offset += 2;
      continue;
    }
    const std::size_t count = length < size - offset ? length : size - offset;
    screen.Feed(reinterpret_cast<const char*>(data + offset), count, at);
    offset += count;
  }
  screen.Finish(at);
  if (screen.columns() * static_cast<long>(screen.rows()) >
      trc::kMostScreenCells) {
    std::abort();
  }
}

}  // namespace

// The input: one byte of setup (encoding, size), then pieces, each a length
// byte and that many bytes; a length byte of 0xFF is a resize to the sizes
// in the next two bytes, scaled up so that hostile sizes come up. The
// pieces are replayed as they are, then again with hostile resizes between
// them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) return 0;
  Replay(data, size, false);
  Replay(data, size, true);
  return 0;
}
