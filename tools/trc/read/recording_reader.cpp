#include "read/recording_reader.h"

#include <algorithm>
#include <cstring>

#include "cli/escaped_text.h"
#include "os/file_system.h"
#include "read/resync.h"
#include "split/reading.h"
#include "read/tag_records.h"

namespace trc {
namespace {

using trlog::reading::Problem;

// Whether text begins with the two bytes of a record marker.
bool BeginsWithMarker(const char* text) {
  return static_cast<unsigned char>(text[0]) == 0xFE &&
         static_cast<unsigned char>(text[1]) == 0xFF;
}

// Sets field to text unless it holds it already.
void KeepField(std::string* field, const char* text) {
  // The fields are a few bytes: compared in place, without a call.
  const char* held = field->c_str();
  std::size_t at = 0;
  while (text[at] != '\0' && text[at] == held[at]) ++at;
  if (text[at] != '\0' || at != field->size()) field->assign(text);
}

// The sink of a reading scan. The scanner takes back the record handed to
// it last when the bytes after it are no marker, and hands it again with
// its real length, so a record is passed on only once the next one has
// been read, or the scan has ended.
class HoldingSink : public trlog::reading::RecordSink {
 public:
  // Data too long to hold is read again through rereader when handed on.
  HoldingSink(const trlog::reading::RecordReader* reader,
              trlog::reading::RecordReader* rereader,
              std::int64_t start, const ScanOptions& options,
              EntryHandler* handler)
      : reader_(reader),
        rereader_(rereader),
        options_(options),
        handler_(handler),
        last_end_(start) {
    summary_.resume = start;
  }

  bool TakeRecord(const trlog::reading::ScannedRecord& record) override {
    if (summary_.stopped) return false;
    const std::int64_t end = reader_->Position();
    if (withdrawn_ && has_pending_) {
      // The record taken back comes again with its real length.
      withdrawn_ = false;
      pending_.damage.wrong_length = true;
      pending_.damage.real_length = record.data_length;
      KeepData(record);
      pending_.end = last_end_ = end;
      return true;
    }
    if (!FlushPending()) return false;
    // A marker pair cannot begin a tag: the first of a doubled marker is
    // damage, and the record begins at the second.
    const char* tag = record.tag;
    std::int64_t offset = record.offset;
    if (!options_.tags_as_split && BeginsWithMarker(tag)) {
      RecordEntry doubled;
      doubled.offset = offset;
      doubled.end = offset + 2;
      doubled.damage.doubled_marker = true;
      doubled.damage.skipped = 2;
      if (!Emit(doubled)) return false;
      tag += 2;
      offset += 2;
    }
    pending_.has_record = true;
    pending_.offset = offset;
    pending_.end = last_end_ = end;
    // Most records repeat the head fields of the one before.
    KeepField(&pending_.tag, tag);
    KeepField(&pending_.direction, record.direction);
    KeepField(&pending_.minute, record.minute);
    KeepField(&pending_.second, record.second);
    pending_.length = record.data_length;
    KeepData(record);
    pending_.damage = upcoming_;
    upcoming_ = Damage();
    has_pending_ = true;
    return true;
  }

  // Nothing was written, so taking a record back only marks it.
  bool WithdrawRecord(const trlog::reading::ScannedRecord&) override {
    withdrawn_ = true;
    return true;
  }

  void Report(Problem problem, int, int, const char*) override {
    switch (problem) {
      case Problem::kHeadRepairing:
        upcoming_.length_repaired = true;
        break;
      case Problem::kRecordDropped:
        // No data was left: the record ends where the next marker begins.
        withdrawn_ = false;
        if (has_pending_) {
          pending_.damage.wrong_length = true;
          pending_.damage.dropped = true;
          pending_.damage.real_length = 0;
          pending_.data.clear();
          pending_.data_source = nullptr;
          pending_.end = last_end_ = reader_->Position();
        }
        break;
      case Problem::kHeadUnrepairable:
        SetTail().unreadable_head = true;
        ended_ = true;
        break;
      case Problem::kDataTruncated:
        SetTail().cut_short = true;
        ended_ = true;
        break;
      case Problem::kEndOfFile:
        // Fewer than two bytes where a marker belongs: a stray byte when
        // one came.
        if (reader_->Position() > last_end_) SetTail().cut_short = true;
        ended_ = true;
        break;
      case Problem::kRecoveryReadFailed:
        withdrawn_ = false;
        summary_.read_failed = true;
        ended_ = true;
        break;
      default:
        break;
    }
  }

  ScanSummary Finish(std::int64_t size) {
    if (summary_.stopped) return summary_;
    if (has_pending_) {
      // A live record is final when the scan went past it by itself (the
      // recovery, at the end of the file, may yet find it longer) and its
      // trailer is in the file.
      const bool whole = pending_.end <= size;
      if (!whole) pending_.damage.cut_short = true;
      if (!options_.live || (ended_ && whole)) {
        if (!FlushPending()) return summary_;
      }
    }
    if (has_tail_) {
      // The readers read on at the next record they can take. A record
      // whole after an unreadable head shows it is no record still being
      // written; a record that runs past the end of a live file may be
      // one, so its length is trusted until the file passes it.
      const bool reads_on = tail_.damage.unreadable_head ||
                            (tail_.damage.cut_short && !options_.live);
      const std::int64_t next =
          reads_on ? FindNextRecord(rereader_, tail_.offset, size) : -1;
      if (next >= 0) {
        if (tail_.damage.cut_short) {
          tail_.damage.cut_short = false;
          tail_.damage.past_the_end = true;
        }
        tail_.end = next;
        tail_.damage.skipped = next - tail_.offset;
        resync_at_ = next;
        Emit(tail_);
        return summary_;
      }
      if (tail_.damage.unreadable_head) {
        summary_.unreadable_head = true;
        summary_.unreadable_offset = tail_.offset;
      }
      // The end of a live file may be a record still being written.
      if (!options_.live) Emit(tail_);
    }
    return summary_;
  }

  // The unreadable head a stretch passed over began at.
  std::int64_t resync_from() const { return tail_.offset; }
  // Where the scan goes on after a stretch passed over; -1: it has ended.
  std::int64_t resync_at() const {
    return summary_.stopped ? -1 : resync_at_;
  }

 private:
  // Repaired data up to this length is held like any record's.
  static constexpr std::uint32_t kLongestHeld = 64 * 1024;

  class Appender : public trlog::reading::PieceTaker {
   public:
    explicit Appender(std::string* text) : text_(text) {}
    bool TakePiece(const char* bytes, std::uint32_t count) override {
      text_->append(bytes, count);
      return true;
    }

   private:
    std::string* text_;
  };

  void KeepData(const trlog::reading::ScannedRecord& record) {
    pending_.data.clear();
    pending_.data_source = nullptr;
    // The record's tag as read (after a doubled marker's first pair).
    const bool named = options_.keep_tag != nullptr &&
                       pending_.tag == options_.keep_tag;
    if (!named && !(options_.keep_data && handler_->WantsData())) return;
    if (!record.data_in_source) {
      pending_.data.assign(record.data, record.data_length);
    } else if (record.data_length <= kLongestHeld) {
      Appender appender(&pending_.data);
      trlog::reading::RecordReader::TakeRecordData(record, &appender);
    } else {
      pending_.data_source = rereader_;
      pending_.data_offset = record.data_offset;
    }
  }

  // Damage at the end of the scan, where no record could be read.
  Damage& SetTail() {
    if (!has_tail_) {
      has_tail_ = true;
      tail_.has_record = false;
      tail_.offset = tail_.end = last_end_;
      tail_.damage = upcoming_;
      upcoming_ = Damage();
    }
    return tail_.damage;
  }

  bool FlushPending() {
    if (!has_pending_) return true;
    has_pending_ = false;
    return Emit(pending_);
  }

  bool Emit(const RecordEntry& entry) {
    if (entry.damage.Any()) summary_.damaged = true;
    if (entry.has_record) summary_.resume = entry.end;
    if (!handler_->HandleEntry(entry)) {
      summary_.stopped = true;
      return false;
    }
    return true;
  }

  const trlog::reading::RecordReader* reader_;
  trlog::reading::RecordReader* rereader_;
  const ScanOptions options_;
  EntryHandler* handler_;

  RecordEntry pending_;
  bool has_pending_ = false;
  bool withdrawn_ = false;
  Damage upcoming_;  // met in the head of the record being read
  RecordEntry tail_;
  bool has_tail_ = false;
  bool ended_ = false;         // the scan ended by what it met
  std::int64_t last_end_ = 0;  // end of the last record taken
  std::int64_t resync_at_ = -1;
  ScanSummary summary_;
};

}  // namespace

bool RecordEntry::ForEachPiece(
    const std::function<bool(const char*, std::size_t)>& take) const {
  if (data_source == nullptr) {
    return data.empty() || take(data.data(), data.size());
  }
  class Forward : public trlog::reading::PieceTaker {
   public:
    explicit Forward(const std::function<bool(const char*, std::size_t)>& take)
        : take_(take) {}
    bool TakePiece(const char* bytes, std::uint32_t count) override {
      return take_(bytes, count);
    }

   private:
    const std::function<bool(const char*, std::size_t)>& take_;
  };
  Forward forward(take);
  return data_source->ReadInPieces(data_offset, damage.real_length, &forward);
}

std::string RecordEntry::DataHead(std::size_t most) const {
  if (data_source == nullptr) return data.substr(0, most);
  std::string head;
  if (most == 0) return head;
  ForEachPiece([&head, most](const char* bytes, std::size_t count) {
    head.append(bytes, std::min(count, most - head.size()));
    return head.size() < most;
  });
  return head;
}

Recording::~Recording() {
  file_.Close();
  if (!spooled_.empty()) RemoveQuietly(spooled_);
}

OpenResult Recording::Open(const std::string& path_given) {
  std::string path = path_given;
  path_ = path_given;
  if (path == "-") {
    spooled_ = SpoolStandardInput(&spool_error_);
    if (spooled_.empty()) return OpenResult::kNoStandardInput;
    path = spooled_;
  }
  // A directory opens for reading natively; a device or pipe would be read
  // without an end.
  const PathKind kind = KindOf(path);
  if (kind == PathKind::kDirectory || kind == PathKind::kOther) {
    return OpenResult::kNotAFile;
  }
  const trlog::reading::RecordingFile::OpenError error =
      file_.Open(path.c_str());
  if (!file_.IsOpen()) {
    return error == trlog::reading::RecordingFile::OpenError::kNotFound
               ? OpenResult::kMissing
               : OpenResult::kOpenFailed;
  }
  file_.ReadHeader(&header_);
  if (header_.length == 0) return OpenResult::kNoHeader;
  size_at_open_ = file_.Size();

  // What follows the header line tells a split's outputs from a recording;
  // a recording's first record begins with the marker, plain or scrambled.
  char first[32];
  std::uint32_t got = 0;
  if (!file_.ReadAt(header_.length, first, sizeof first, &got)) got = 0;
  const bool marker =
      got >= 2 && (static_cast<unsigned char>(first[0]) == 0xFE ||
                   static_cast<unsigned char>(first[0]) == (0xFE ^ trlog::reading::kKeyByte));
  if (!marker && BeginsWithTagRecord(first, got)) {
    layout_ = Layout::kTagRecords;
    tag_ = TagOfTagFile(path_given);
  } else if (!marker && got > 0 && IsStreamFileName(path_given)) {
    return OpenResult::kSplitStream;
  }
  return OpenResult::kOpened;
}

std::string Recording::Describe(OpenResult result,
                                const std::string& path) const {
  switch (result) {
    case OpenResult::kOpened:
      break;
    case OpenResult::kNoStandardInput:
      return spool_error_;
    case OpenResult::kSplitStream:
      return "'" + EscapedPath(path) +
             "' is a stream file of a split (trc split --mode stream): the "
             "raw data of one tag and direction after a header line, with no "
             "records to read; the recording it came from has them";
    case OpenResult::kMissing:
    case OpenResult::kOpenFailed: {
      // The system opens it, the library does not: no regular file.
      std::string reason = ReasonCannotRead(path);
      if (reason.empty()) reason = "Not a regular file";
      return "cannot open '" + EscapedPath(path) + "': " + reason;
    }
    case OpenResult::kNotAFile:
      return "cannot open '" + EscapedPath(path) + "': " +
             (KindOf(path) == PathKind::kDirectory ? "Is a directory"
                                                   : "Not a regular file");
    case OpenResult::kNoHeader:
      return "'" + EscapedPath(path) +
             "' is no recording: no header line within its first 100 bytes";
  }
  return std::string();
}

std::int64_t Recording::Size() const {
  return file_.Size();
}

ScanSummary Recording::Scan(std::int64_t start, const ScanOptions& given,
                            EntryHandler* handler) const {
  // A writer faster than the reader cannot make a reading run forever.
  ScanOptions options = given;
  if (!options.live && options.until < 0) options.until = size_at_open_;
  if (layout_ == Layout::kTagRecords) {
    return ScanTagRecords(file_, start, tag_, options, handler);
  }
  trlog::reading::RecordReader reader(file_, scrambled());
  trlog::reading::RecordReader rereader(file_, scrambled());
  if (!reader.IsUsable() || !rereader.IsUsable()) {
    ScanSummary summary;
    summary.read_failed = true;
    summary.resume = start;
    return summary;
  }
  reader.SetEnd(options.until);
  rereader.SetEnd(options.until);
  const std::int64_t whole = Size();
  const std::int64_t size =
      options.until >= 0 && options.until < whole ? options.until : whole;
  // Each stretch of records that the library's scanner reads; after an
  // unreadable head or a length past the end, the next begins at the next
  // record readers can take.
  ScanSummary total;
  total.resume = start;
  for (std::int64_t at = start;;) {
    HoldingSink sink(&reader, &rereader, at, options, handler);
    reader.ScanRecords(at, /*read_time=*/true, &sink);
    const ScanSummary part = sink.Finish(size);
    const long resyncs = total.resyncs;
    const std::int64_t first_resync = total.first_resync_offset;
    const bool damaged = total.damaged;
    const bool read_failed = total.read_failed;
    total = part;
    total.damaged = part.damaged || damaged;
    total.read_failed = part.read_failed || read_failed;
    total.resyncs = resyncs;
    total.first_resync_offset = first_resync;
    const std::int64_t next = sink.resync_at();
    if (next < 0) break;
    if (total.resyncs++ == 0) total.first_resync_offset = sink.resync_from();
    total.resume = next;
    at = next;
  }
  return total;
}

bool WriteEntryData(const RecordEntry& entry, std::FILE* out) {
  return entry.ForEachPiece([out](const char* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, out) == count;
  });
}

std::string HeaderNote(const Recording& recording) {
  if (recording.header().flag_found) return std::string();
  return "the header line has no ENCRYPT= flag; records read as unscrambled";
}

bool HoldsRecording(const std::string& path) {
  if (KindOf(path) != PathKind::kRegular) return false;
  Recording recording;
  return recording.Open(path) == OpenResult::kOpened &&
         recording.layout() == Layout::kRecording;
}

}  // namespace trc
