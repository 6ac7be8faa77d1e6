#include "split/length_recovery.h"

#include <cstring>
#include <memory>
#include <new>

#include "files/error_log.h"
#include "files/messages.h"
#include "recording/bounded_text.h"
#include "recording/record_format.h"
#include "split/output_writers.h"

namespace trlog {
namespace {

// The search reads the source this many bytes at a time.
constexpr std::uint32_t kChunkSize = 100;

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

void LogRecord(const char* format, int record, int bytes, const char* source) {
  char message[200];
  FormatBounded(message, sizeof message, format, record, bytes);
  WriteErrorLog(message, source);
}

// Cuts the record's bytes off the end of its output. False when the
// output cannot be opened or is shorter than the record.
bool CutPreviousRecord(OutputKind kind, const char* source, const char* tag,
                       const char* direction, const char* length_text,
                       const char* minute, const char* second) {
  char name[kPathBufferSize];
  RecordBytes record;
  if (!FormatOutputName(name, kind, source, tag, direction) ||
      !LayOutRecord(kind, tag, direction, length_text, minute, second,
                    nullptr, &record)) {
    return false;
  }
  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.share = platform::Share::ReadWrite;
  options.disposition = platform::Disposition::OpenExisting;
  options.random_access_hint = true;
  platform::File output(platform::OpenFile(name, options));
  if (!output.IsOpen()) return false;
  std::int64_t size = 0;
  if (!platform::SeekFile(output.Handle(), 0, platform::SeekFrom::End, &size) ||
      size < record.Size()) {
    return false;
  }
  platform::SeekFile(output.Handle(), -record.Size(), platform::SeekFrom::End);
  platform::TruncateFile(output.Handle());
  return true;
}

}  // namespace

bool RecoverRecordLength(const char* source, const char* tag,
                         const char* direction, const char* length_text,
                         const char* minute, const char* second,
                         const char* header, int split_mode, int,
                         int record_counter, SourceReader* source_file) {
  const OutputKind kind = OutputKindOfSplitMode(split_mode);
  if (!CutPreviousRecord(kind, source, tag, direction, length_text, minute,
                         second)) {
    WriteErrorLog(messages::kRecoveryOpenFailed, source);
    return true;
  }

  const int declared = ParseDecimal(length_text);
  const std::int64_t data_start = source_file->Position() - (declared + 4);
  source_file->Seek(data_start);
  std::int64_t distance = 0;
  const SearchResult found = FindNextMarker(source_file, &distance);
  if (found == SearchResult::kReadFailed) {
    WriteErrorLog(messages::kRecoveryReadFailed, source);
    return false;
  }
  // Without a further marker the record runs to the end of the source, and
  // its last two bytes are its trailer.
  const bool goes_on = found == SearchResult::kFound;
  const std::int64_t real = distance - 2;

  if (real <= 0) {
    source_file->Seek(data_start + distance);
    LogRecord(messages::kRecordDropped, record_counter, 0, source);
    return goes_on;
  }

  const std::uint32_t real_length = static_cast<std::uint32_t>(real);
  std::unique_ptr<char[]> data(new (std::nothrow) char[real_length + 1]);
  if (data == nullptr) {
    WriteErrorLog(messages::kRecoveryReadFailed, source);
    return false;
  }
  std::memset(data.get(), 0, real_length + 1);
  source_file->Seek(data_start);
  std::uint32_t got = 0;
  source_file->Read(data.get(), real_length, &got);
  source_file->Seek(data_start + distance);

  char new_length_text[16];
  FormatBounded(new_length_text, sizeof new_length_text, "%u", real_length);
  SaveRecord(kind, source, tag, direction, new_length_text, minute, second,
             data.get(), header);

  if (real > declared) {
    LogRecord(messages::kRecordLonger, record_counter,
              static_cast<int>(real - declared), source);
  } else {
    LogRecord(messages::kRecordShorter, record_counter,
              static_cast<int>(declared - real), source);
  }
  return goes_on;
}

}  // namespace trlog
