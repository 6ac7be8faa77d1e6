// libFuzzer target of the screen model: random and hostile terminal data,
// in pieces, with resizes between them (in a second replay, one at a
// hostile size between every pair), through ScreenLines. Each line it
// gives must be text without control characters, of bounded length, that
// appeared no later than it went; the final screen comes last; and the
// judge of support/screen_oracle.h finds the lines to be what rows showed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "screen/screen_lines.h"
#include "read/text_encoding.h"
#include "support/screen_oracle.h"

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

// The session of the pieces; with hostile, each pair of pieces has a resize
// to one of kHostileSizes between them, chosen by the count of pieces and
// the length byte of the next.
screen_oracle::Session SessionOf(const std::uint8_t* data, std::size_t size,
                                 bool hostile) {
  screen_oracle::Session session;
  session.encoding = (data[0] & 1) ? trc::Encoding::kGbk : trc::Encoding::kUtf8;
  session.columns = 1 + ((data[0] >> 1) & 7) * 40;
  session.rows = 1 + ((data[0] >> 4) & 15) * 4;
  trc::ScreenMoment at;
  std::size_t offset = 1;
  std::size_t pieces = 0;
  const auto resize = [&](int columns, int rows) {
    screen_oracle::SessionStep step;
    step.resize = true;
    step.columns = columns;
    step.rows = rows;
    step.at = at;
    session.steps.push_back(step);
  };
  while (offset < size) {
    const std::size_t length = data[offset++];
    at.record += 1;
    at.seconds += 1;
    if (hostile && pieces > 0) {
      const int* sides = kHostileSizes[(pieces + length) % kHostileCount];
      resize(sides[0], sides[1]);
    }
    ++pieces;
    if (length == 0xFF && offset + 2 <= size) {
      resize(data[offset] * 97 % 12000, data[offset + 1] * 89 % 12000);
      offset += 2;
      continue;
    }
    const std::size_t count = length < size - offset ? length : size - offset;
    screen_oracle::SessionStep step;
    step.bytes.assign(reinterpret_cast<const char*>(data + offset), count);
    step.at = at;
    session.steps.push_back(std::move(step));
    offset += count;
  }
  session.end = at;
  return session;
}

void Replay(const screen_oracle::Session& session) {
  CheckedLines lines;
  trc::ScreenLines screen(session.columns, session.rows, session.encoding,
                          &lines);
  for (const screen_oracle::SessionStep& step : session.steps) {
    if (step.resize) {
      screen.Resize(step.columns, step.rows, step.at);
    } else {
      screen.Feed(step.bytes.data(), step.bytes.size(), step.at);
    }
  }
  screen.Finish(session.end);
  if (screen.columns() * static_cast<long>(screen.rows()) >
      trc::kMostScreenCells) {
    std::abort();
  }
}

// The corpus inputs whose lines the model of today gives otherwise than
// the judge expects, by the FNV-1a hash of their bytes (so that libFuzzer
// knows them too) and replay: each is expected to fail, so that a fix is
// noticed.
struct KnownFailure {
  std::uint64_t hash;
  bool hostile;
  const char* name;  // in tests/fuzz/screen_corpus
};
const std::vector<KnownFailure> kJudgedFailingToday = {
    {0xcf61a59d31f7be92ULL, false, "line_after_a_string_of_parameters"},
};

std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ data[i]) * 0x100000001b3ULL;
  }
  return hash;
}

// The lines judged against the rows that stood: every property without
// resizes; with hostile ones, which clip rows and drop them, that each line
// stood, its moments, and the final screen.
void Judge(const screen_oracle::Session& session, bool hostile,
           std::uint64_t hash) {
  screen_oracle::Checks checks;
  if (hostile) {
    checks.covered = false;
    checks.once = false;
  }
  const screen_oracle::Verdict verdict =
      screen_oracle::JudgeScreenLines(session, checks);
  for (const KnownFailure& known : kJudgedFailingToday) {
    if (known.hash != hash || known.hostile != hostile) continue;
    if (verdict.passed) {
      std::fprintf(stderr, "%s passes the judge now: take it off "
                   "kJudgedFailingToday\n", known.name);
      std::abort();
    }
    return;
  }
  if (!verdict.passed) {
    std::fprintf(stderr, "%s replay: %slines given:\n",
                 hostile ? "hostile" : "plain", verdict.failure.c_str());
    for (std::size_t i = 0; i < verdict.lines.size() && i < 60; ++i) {
      const trc::ScreenLine& line = verdict.lines[i];
      std::fprintf(stderr, "  %zu \"%.160s\" records %ld-%ld-%ld%s\n", i + 1,
                   line.text.c_str(), line.appeared.record, line.last.record,
                   line.went.record, line.on_final_screen ? " final" : "");
    }
    std::abort();
  }
}

}  // namespace

// The input: one byte of setup (encoding, size), then pieces, each a length
// byte and that many bytes; a length byte of 0xFF is a resize to the sizes
// in the next two bytes, scaled up so that hostile sizes come up. The
// pieces are replayed as they are, then again with hostile resizes between
// them.
// TRC_SCREEN_JUDGE=0 in the environment leaves the judge out: the replays
// and their own checks stay.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const bool judged = [] {
    const char* judge = std::getenv("TRC_SCREEN_JUDGE");
    return judge == nullptr || std::string(judge) != "0";
  }();
  if (size < 1) return 0;
  for (const bool hostile : {false, true}) {
    const screen_oracle::Session session = SessionOf(data, size, hostile);
    Replay(session);
    if (judged) Judge(session, hostile, Fnv1a(data, size));
  }
  return 0;
}
