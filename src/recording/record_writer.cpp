// TrRecordData: appends the host's chunk to the open recording file as one
// record, or as consecutive records when it is longer than a record holds.
#include <cstdint>
#include <cstring>

#include "format/record_format.h"
#include "recording/recording_state.h"
#include "trlog.h"

namespace trlog {
namespace recording {
namespace {

static_assert(kScrambleBufferSize >= kLargestRecordData,
              "the scramble buffer holds the largest record's data");

// Writes length bytes of data (at most kLargestRecordData) scrambled, in
// one write but when no buffer can hold them: data up to the state's chunk
// through that chunk, larger data through the scramble buffer, or through
// the chunk in pieces when the heap refused that. The caller's bytes are
// never changed.
void WriteScrambledData(platform::FileHandle file, const char* data,
                        std::uint32_t length) {
  char (&chunk)[sizeof g_state.scramble_chunk] = g_state.scramble_chunk;
  if (length <= sizeof chunk) {
    ScrambleCopy(chunk, data, length);
    platform::WriteFile(file, chunk, length);
    return;
  }
  if (char* scratch = ScrambleScratch()) {
    ScrambleCopy(scratch, data, length);
    platform::WriteFile(file, scratch, length);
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

// Writes one record of length data bytes, stamped with minute and second
// of now; returns the bytes it takes in the file, written or not.
std::uint32_t WriteRecord(const char* tag, const char* direction,
                          const char* bytes, int length,
                          const platform::CalendarTime& now) {
  char head[kPathBufferSize];
  const int head_length =
      FormatRecordHead(head, tag, direction, length, now.minute, now.second);
  // The bytes the record takes, computed without signed overflow.
  const std::uint32_t size = static_cast<std::uint32_t>(head_length) +
                             static_cast<std::uint32_t>(length) + 2u;

  const platform::FileHandle file = g_state.file;
  // A head cut to fit its buffer would not be this record, and a head with
  // a negative length would stop every reader there, hiding the records
  // after it: write nothing.
  if (file == platform::kNoFile || length < 0 ||
      head_length >= static_cast<int>(sizeof head)) {
    return size;
  }

  char trailer[2] = {'\n', '\n'};
  const std::uint32_t data_length = static_cast<std::uint32_t>(length);
  if (g_state.scrambling_flag == kScrambled) {
    ScrambleBuffer(head, head_length);
    platform::WriteFile(file, head, static_cast<std::uint32_t>(head_length));
    WriteScrambledData(file, bytes, data_length);
    ScrambleBuffer(trailer, 2);
    platform::WriteFile(file, trailer, 2);
  } else {
    platform::WriteFile(file, head, static_cast<std::uint32_t>(head_length));
    platform::WriteFile(file, bytes, data_length);
    platform::WriteFile(file, trailer, 2);
  }
  return size;
}

}  // namespace
}  // namespace recording
}  // namespace trlog

extern "C" int TRLOG_CALL TrRecordData(const char* tag, const char* direction,
                                       const void* data, int length) {
  using namespace trlog;
  const platform::CalendarTime now = platform::CurrentUtcTime();
  const char* bytes = static_cast<const char*>(data);

  // Longer data becomes consecutive records of the largest size, the last
  // one holding the rest, all with the same tag, direction and time.
  std::uint32_t total = 0;
  int done = 0;
  do {
    const int piece = length - done > static_cast<int>(kLargestRecordData)
                          ? static_cast<int>(kLargestRecordData)
                          : length - done;
    total += recording::WriteRecord(tag, direction, bytes + done, piece, now);
    done += piece;
  } while (done < length);
  return static_cast<int>(total);
}
