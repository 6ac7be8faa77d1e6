// TrRecordData: appends one record to the open recording file.
#include <cstdint>
#include <cstring>

#include "recording/record_format.h"
#include "recording/recording_state.h"
#include "trlog.h"

namespace trlog {
namespace recording {
namespace {

// Scrambled data up to this size is copied through the stack; larger data
// through one allocation, or through this buffer in pieces when the
// allocation fails. The caller's bytes are never changed.
constexpr std::uint32_t kScrambleChunk = 4096;

void WriteScrambledData(platform::FileHandle file, const char* data,
                        std::uint32_t length) {
  char chunk[kScrambleChunk];
  if (length <= sizeof chunk) {
    ScrambleCopy(chunk, data, length);
    platform::WriteFile(file, chunk, length);
    return;
  }
  const platform::Buffer copy(length);
  if (copy.Data() != nullptr) {
    ScrambleCopy(copy.Data(), data, length);
    platform::WriteFile(file, copy.Data(), length);
    return;
  }
  for (std::uint32_t done = 0; done < length;) {
    std::uint32_t piece = length - done;
    if (piece > sizeof chunk) piece = sizeof chunk;
    ScrambleCopy(chunk, data + done, piece);
    platform::WriteFile(file, chunk, piece);
    done += piece;
  }
}

}  // namespace
}  // namespace recording
}  // namespace trlog

extern "C" int TRLOG_CALL TrRecordData(const char* tag, const char* direction,
                                       const void* data, int length) {
  using namespace trlog;
  const platform::CalendarTime now = platform::CurrentUtcTime();
  char head[kPathBufferSize];
  const int head_length =
      FormatRecordHead(head, tag, direction, length, now.minute, now.second);
  // The bytes the record takes, computed without signed overflow.
  const int result = static_cast<int>(static_cast<std::uint32_t>(head_length) +
                                      static_cast<std::uint32_t>(length) + 2u);

  const platform::FileHandle file = recording::g_state.file;
  // A head cut to fit its buffer would not be this record: write nothing.
  if (file == platform::kNoFile ||
      head_length >= static_cast<int>(sizeof head)) {
    return result;
  }

  char trailer[2] = {'\n', '\n'};
  const std::uint32_t data_length =
      length > 0 ? static_cast<std::uint32_t>(length) : 0;
  const char* bytes = static_cast<const char*>(data);
  if (recording::g_state.scrambling_flag == kScrambled) {
    ScrambleBuffer(head, head_length);
    platform::WriteFile(file, head, static_cast<std::uint32_t>(head_length));
    recording::WriteScrambledData(file, bytes, data_length);
    ScrambleBuffer(trailer, 2);
    platform::WriteFile(file, trailer, 2);
  } else {
    platform::WriteFile(file, head, static_cast<std::uint32_t>(head_length));
    platform::WriteFile(file, bytes, data_length);
    platform::WriteFile(file, trailer, 2);
  }
  return result;
}
