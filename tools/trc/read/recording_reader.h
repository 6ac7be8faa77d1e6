// Reads a recording back for list, cat, export and play: the library's own
// header check and record scanner, with a sink that holds each record back
// until the scanner can no longer take it back (its length may prove wrong
// when the next marker is read), and then hands it on whole, with the
// damage met. Nothing is written.
#ifndef TRC_RECORDING_READER_H
#define TRC_RECORDING_READER_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "split/reading.h"

namespace trc {

// The damage met at one entry.
struct Damage {
  bool length_repaired = false;   // the length field was empty; the length
                                  // was found in the field after it
  bool wrong_length = false;      // the length text was wrong; the data's
  std::uint32_t real_length = 0;  // real length is real_length
  bool dropped = false;           // ...and no data was left: no record
  bool unreadable_head = false;   // a head that cannot be read; the scan
                                  // ends there
  bool cut_short = false;         // the file ends inside this record
  bool past_the_end = false;      // a head whose length runs past the end
                                  // of the file, with records after it
  bool doubled_marker = false;    // a marker right before the record's own
  // After an unreadable head, or a length past the end, the readers read
  // on at the next record they can take, and they pass over the first of
  // a doubled marker: this many bytes from the entry's offset (0: none, the
  // scan ended there). trc split, as the library, stops at an unreadable
  // head or a length past the end, and reads a doubled marker into the
  // record's tag.
  std::int64_t skipped = 0;

  bool Any() const {
    return length_repaired || wrong_length || unreadable_head || cut_short ||
           past_the_end || doubled_marker;
  }
};

// One record, or damage where no record could be read.
struct RecordEntry {
  bool has_record = false;
  std::int64_t offset = 0;  // of the record marker, or of the damage
  std::int64_t end = 0;     // just past the record's trailer
  std::string tag;
  std::string direction;
  std::string minute;  // two characters as the head holds them
  std::string second;
  std::uint32_t length = 0;  // as the head says
  std::string data;          // the real data, when the scan keeps it
  Damage damage;
  // Real data too long to hold (a repaired record may run for any length)
  // stays in the file: data is empty, and ForEachPiece reads it again from
  // data_offset, damage.real_length bytes, while the entry is handed on.
  trlog::reading::RecordReader* data_source = nullptr;
  std::int64_t data_offset = 0;

  // Hands the real data to take in order, in pieces of bounded size.
  // Returns false when take returned false.
  bool ForEachPiece(
      const std::function<bool(const char*, std::size_t)>& take) const;

  // The first most bytes of the real data, or all of it when shorter.
  std::string DataHead(std::size_t most) const;
};

class EntryHandler {
 public:
  virtual ~EntryHandler() = default;
  // Returns false to end the scan.
  virtual bool HandleEntry(const RecordEntry& entry) = 0;
  // Where the scan's options keep the data: false once the handler needs
  // no more of it, so that the scan reads on without keeping it (the data
  // of the tag the options name aside).
  virtual bool WantsData() const { return true; }
};

struct ScanOptions {
  bool keep_data = true;
  // Without keep_data, the data of the records of this tag is still kept
  // (the session facts', for readers that leave them out); null: none.
  const char* keep_tag = nullptr;

  bool Keeps(const char* tag) const {
    return keep_data || (keep_tag != nullptr && std::strcmp(tag, keep_tag) == 0);
  }
  // For a recording still being recorded: hand on only records that lie
  // whole in the file and can no longer change, and no damage at the end,
  // which may be a record still being written.
  bool live = false;
  // Reads the file only up to this size, as if it ended there (-1: to its
  // end): a recording that grows faster than it is read still ends.
  // Unless live, a scan that names no size reads up to the size the file
  // had when it was opened, as the command began.
  std::int64_t until = -1;
  // Reads a doubled marker as the library's split does: the second marker
  // begins the record's tag. For the outputs a split writes.
  bool tags_as_split = false;
};

struct ScanSummary {
  bool damaged = false;      // an entry handed on had damage
  bool read_failed = false;  // the file could not be read to its end
  bool stopped = false;      // the handler ended the scan
  // Where the records not yet handed on begin: the end of the last one
  // handed on, or where the scan began.
  std::int64_t resume = 0;
  // An unreadable head where the scan stopped, even in a live scan.
  bool unreadable_head = false;
  std::int64_t unreadable_offset = 0;
  // Stretches passed over after unreadable heads and lengths past the end,
  // where the library's split stops: the first one's offset, -1 when none.
  long resyncs = 0;
  std::int64_t first_resync_offset = -1;
};

enum class OpenResult {
  kOpened,
  kMissing,
  kNotAFile,
  kOpenFailed,
  kNoHeader,
  kNoStandardInput,  // standard input could not be kept
  kSplitStream,      // a stream file of a split: raw data, no records
};

// What a file that opened holds after its header line.
enum class Layout {
  kRecording,   // records as recorded (also a split's descrambled copy)
  kTagRecords,  // a split's tag file: record lines, the tag in its name
};

class Recording {
 public:
  Recording() = default;
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording();

  // Opens path for reading, sharing it with a recorder, and reads its
  // header line. "-" is standard input, kept in a temporary file that goes
  // with the Recording.
  OpenResult Open(const std::string& path);

  // "cannot open 'PATH': REASON" for a result other than kOpened, with the
  // system's reason.
  std::string Describe(OpenResult result, const std::string& path) const;

  const trlog::reading::RecordingHeader& header() const { return header_; }
  // The path it was opened by ("-" for standard input).
  const std::string& path() const { return path_; }
  bool scrambled() const {
    return layout_ == Layout::kRecording && header_.scrambling_flag == 1;
  }
  Layout layout() const { return layout_; }
  std::int64_t records_start() const { return header_.length; }

  // The size of the file now, and when it was opened.
  std::int64_t Size() const;
  std::int64_t size_at_open() const { return size_at_open_; }

  // Reads the records from start on and hands every entry to handler.
  ScanSummary Scan(std::int64_t start, const ScanOptions& options,
                   EntryHandler* handler) const;

 private:
  std::string path_;
  std::string spooled_;  // the copy of standard input, deleted at the end
  std::string spool_error_;
  trlog::reading::RecordingFile file_;
  trlog::reading::RecordingHeader header_ = {};
  Layout layout_ = Layout::kRecording;
  std::string tag_;  // of a tag file
  std::int64_t size_at_open_ = -1;
};

// Writes the real data of entry to out; false when a write failed.
bool WriteEntryData(const RecordEntry& entry, std::FILE* out);

// The header check failed, or it met no scrambling flag: a note for
// standard error, empty when there is nothing to say.
std::string HeaderNote(const Recording& recording);

// True when path names a regular file that opens as a recording: a header
// line and records, no tag file or stream file of a split.
bool HoldsRecording(const std::string& path);

}  // namespace trc

#endif  // TRC_RECORDING_READER_H
