#include "split/scan/length_recovery.h"

#include <cstring>

#include "files/messages.h"
#include "base/bounded_text.h"
#include "format/record_format.h"

namespace trlog {
namespace {

// The search reads the source this many bytes at a time.
constexpr std::uint32_t kChunkSize = 100;

// The longest data a record can be given again: its length text and the
// messages hold the length as an int.
constexpr std::int64_t kLongestRecovered = 0x7FFFFFFF;

// Where the search for the next record marker ended.
enum class SearchResult { kFound, kEndOfSource, kReadFailed };

// Searches from the reader's position for the first marker, also one split
// across two chunks or one after a zero byte. *distance receives the
// marker's offset from the start, or at the end of the source the number
// of bytes that were left.
SearchResult FindNextMarker(SourceReader* reader, std::int64_t* distance) {
  char chunk[kChunkSize + 1];
  std::int64_t offset = 0;
  bool previous_was_first = false;
  for (;;) {
    std::memset(chunk, 0, sizeof chunk);
    std::uint32_t n = 0;
    if (!reader->Read(chunk, kChunkSize, &n)) return SearchResult::kReadFailed;
    if (n == 0) {
      *distance = offset;
      return SearchResult::kEndOfSource;
    }
    if (previous_was_first &&
        static_cast<unsigned char>(chunk[0]) == kMarkerSecond) {
      *distance = offset - 1;
      return SearchResult::kFound;
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
      if (static_cast<unsigned char>(chunk[i]) == kMarkerFirst &&
          static_cast<unsigned char>(chunk[i + 1]) == kMarkerSecond) {
        *distance = offset + i;
        return SearchResult::kFound;
      }
    }
    previous_was_first =
        static_cast<unsigned char>(chunk[n - 1]) == kMarkerFirst;
    offset += n;
  }
}

void ReportRecord(RecordSink* sink, Problem problem, const char* format,
                  int record, int bytes) {
  char message[200];
  FormatBounded(message, sizeof message, format, record, bytes);
  sink->Report(problem, record, bytes, message);
}

}  // namespace

bool RecoverRecordLength(const ScannedRecord& previous, int record_counter,
                         SourceReader* source, RecordSink* sink) {
  if (!sink->WithdrawRecord(previous)) {
    sink->Report(Problem::kRecoveryOpenFailed, record_counter, 0,
                 messages::kRecoveryOpenFailed);
    return true;
  }

  const int declared = ParseDecimal(previous.length_text);
  const std::int64_t data_start = source->Position() - (declared + 4);
  source->Seek(data_start);
  std::int64_t distance = 0;
  const SearchResult found = FindNextMarker(source, &distance);
  if (found == SearchResult::kReadFailed) {
    sink->Report(Problem::kRecoveryReadFailed, record_counter, 0,
                 messages::kRecoveryReadFailed);
    return false;
  }
  // Without a further marker the record runs to the end of the source, and
  // its last two bytes are its trailer.
  const bool goes_on = found == SearchResult::kFound;
  const std::int64_t real = distance - 2;

  if (real <= 0) {
    source->Seek(data_start + distance);
    ReportRecord(sink, Problem::kRecordDropped, messages::kRecordDropped,
                 record_counter, 0);
    return goes_on;
  }

  // The length text and the messages carry the length as an int.
  if (real > kLongestRecovered) {
    source->Seek(data_start + distance);
    sink->Report(Problem::kRecoveryReadFailed, record_counter, 0,
                 messages::kRecoveryReadFailed);
    return false;
  }
  // The data stays in the source, however long: the sink reads it in
  // pieces, from where the search began.
  const std::uint32_t real_length = static_cast<std::uint32_t>(real);
  source->Seek(data_start + distance);
  char length_text[16];
  FormatBounded(length_text, sizeof length_text, "%u", real_length);
  ScannedRecord rewritten = previous;
  rewritten.length_text = length_text;
  rewritten.data = nullptr;
  rewritten.data_length = real_length;
  rewritten.data_source = source;
  rewritten.data_offset = data_start;
  sink->TakeRecord(rewritten);

  if (real > declared) {
    ReportRecord(sink, Problem::kRecordLonger, messages::kRecordLonger,
                 record_counter, static_cast<int>(real - declared));
  } else {
    ReportRecord(sink, Problem::kRecordShorter, messages::kRecordShorter,
                 record_counter, static_cast<int>(declared - real));
  }
  return goes_on;
}

}  // namespace trlog
