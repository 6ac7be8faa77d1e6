// One recording split as trc split does it: the library's own split
// (TrSplitFile), with its outputs kept open while it runs and its source
// only read, after checks that keep it from writing where it should not,
// and a report of what it did.
#include "splitting/split_recording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/console.h"
#include "cli/escaped_text.h"
#include "cli/file_jobs.h"
#include "os/file_system.h"
#include "split/reading.h"
#include "read/open_recording.h"
#include "read/recording_reader.h"
#include "read/stream_table.h"
#include "read/text_encoding.h"

namespace trc {
namespace {

namespace rd = trlog::reading;

// Recordings from this size on take long enough to show progress.
constexpr std::int64_t kProgressFrom = 4 * 1024 * 1024;
// The progress bar is drawn at most this often.
constexpr std::int64_t kProgressMilliseconds = 100;
// What a log entry holds beside its message: its time ("1/05 10:00:00"
// and a tab, at least) and the two line ends after it.
constexpr std::int64_t kLeastLogEntryFrame = 14 + 4;

// ": reason" after a failure's words; nothing when the reason is unknown.
std::string ReasonGiven(const std::string& reason) {
  return reason.empty() ? std::string() : ": " + reason;
}

// Whether the log at path, of size before (-1: missing), grew by at least
// bytes: a log made but left empty or short by a full disk did not.
bool LogGrew(const std::string& path, std::int64_t before, std::int64_t bytes) {
  const std::int64_t now = FileSizeOf(path);
  return now >= 0 && now - (before > 0 ? before : 0) >= bytes && now > before;
}

const char* ModeName(int mode) {
  return mode == 0 ? "tag" : mode == 1 ? "stream" : "plain";
}

// A bar on standard error, drawn only on a terminal, at most ten times a
// second, and only when a tenth of a percent more has been read.
class ProgressBar {
 public:
  ProgressBar(std::int64_t total, bool shown) : total_(total), shown_(shown) {}

  void Update(std::int64_t done) {
    if (!shown_ || total_ <= 0) return;
    const std::int64_t now = SteadyMilliseconds();
    if (drawn_at_ >= 0 && now - drawn_at_ < kProgressMilliseconds) return;
    const int permille = static_cast<int>(done * 1000 / total_);
    if (permille == permille_) return;
    permille_ = permille;
    drawn_at_ = now;
    const int filled = permille * kWidth / 1000;
    std::fprintf(Err(), "\r[%.*s%*s] %3d.%d%%", filled,
                 "########################################", kWidth - filled,
                 "", permille / 10, permille % 10);
    std::fflush(Err());
  }

  void Clear() {
    if (!shown_ || permille_ < 0) return;
    std::fprintf(Err(), "\r%*s\r", kWidth + 10, "");
    std::fflush(Err());
  }

 private:
  static constexpr int kWidth = 40;
  std::int64_t total_;
  bool shown_;
  int permille_ = -1;
  std::int64_t drawn_at_ = -1;
};

// The output of a record: its name as the library forms it, "" when it
// cannot be formed.
std::string OutputNameOf(rd::OutputKind kind, const char* source,
                         const char* tag, const char* direction) {
  char name[rd::kPathBufferSize];
  if (!rd::FormatOutputName(name, kind, source, tag, direction)) return "";
  return name;
}


// Each distinct output of a split, in the order first written, kept by the
// file it names: tags that name one file (in other case on Windows, or
// with bytes a file name may not hold) share it. An output holds only the
// stream that named it first, its count and a hash of its name, so that a
// recording of tens of thousands of tags costs a few dozen bytes per
// output; its name is formed again when it is wanted.
class OutputTable {
 public:
  struct Output {
    long long records;
    std::uint32_t name_hash;
    char tag[rd::kTagLimit + 1];  // the texts end in zero
    char direction[rd::kDirectionLimit + 1];
  };

  OutputTable(rd::OutputKind kind, const char* source)
      : kind_(kind), source_(source) {}

  Output& Of(const char* tag, const char* direction) {
    // A stream of a short tag and direction, as every scanned record has,
    // is found by the bytes that name it, without forming a text.
    std::uint32_t key = 0;
    if (PackedKey(tag, direction, &key)) {
      if (!by_key_.empty()) {
        for (std::size_t at = Slot(key);; at = (at + 1) & (by_key_.size() - 1)) {
          const KeySlot& slot = by_key_[at];
          if (slot.output == 0) break;
          if (slot.key == key) return outputs_[slot.output - 1];
        }
      }
      // Found by its name: a packed stream needs no entry by its texts.
      const std::uint32_t found = Find(tag, direction) + 1;
      AddKey(key, found);
      return outputs_[found - 1];
    }
    return outputs_[OfStream(tag, direction) - 1];
  }

  // The name of an output as the library forms it.
  std::string Name(const Output& output) const {
    return OutputNameOf(kind_, source_, output.tag, output.direction);
  }

  const std::deque<Output>& outputs() const { return outputs_; }

 private:
  // The kind tells streams apart by tag, by tag and direction, or not.
  std::uint32_t OfStream(const char* tag, const char* direction) {
    static const std::string kNone;
    const std::string stream_tag =
        kind_ == rd::OutputKind::kDescrambledCopy ? kNone : tag;
    const std::string stream_direction =
        kind_ == rd::OutputKind::kDirectionStream ? direction : kNone;
    std::uint32_t& known = by_stream_.At(stream_tag, stream_direction);
    if (known == 0) known = Find(tag, direction) + 1;
    return known;
  }

  // Up to three bytes of the tag and the one of the direction, as the kind
  // uses them.
  bool PackedKey(const char* tag, const char* direction,
                 std::uint32_t* key) const {
    if (kind_ == rd::OutputKind::kDescrambledCopy) return true;
    for (int i = 0; tag[i] != '\0'; ++i) {
      if (i == rd::kTagLimit) return false;
      *key |= static_cast<std::uint32_t>(static_cast<unsigned char>(tag[i]))
              << (8 * i);
    }
    if (kind_ == rd::OutputKind::kDirectionStream) {
      if (direction[0] == '\0' || direction[1] != '\0') return false;
      *key |= static_cast<std::uint32_t>(
                  static_cast<unsigned char>(direction[0])) << 24;
    }
    return true;
  }
  std::size_t Slot(std::uint32_t key) const {
    const std::uint32_t hash = key * 2654435761u;
    return (hash ^ (hash >> 15)) & (by_key_.size() - 1);
  }
  // The outputs by the streams' packed bytes.
  struct KeySlot {
    std::uint32_t key;
    std::uint32_t output;  // + 1; 0: free
  };
  void AddKey(std::uint32_t key, std::uint32_t output) {
    if ((keys_ + 1) * 4 > by_key_.size() * 3) {
      std::vector<KeySlot> old;
      old.swap(by_key_);
      by_key_.assign(old.empty() ? 64 : old.size() * 2, KeySlot{0, 0});
      for (const KeySlot& slot : old) {
        if (slot.output == 0) continue;
        std::size_t at = Slot(slot.key);
        while (by_key_[at].output != 0) at = (at + 1) & (by_key_.size() - 1);
        by_key_[at] = slot;
      }
    }
    std::size_t at = Slot(key);
    while (by_key_[at].output != 0) at = (at + 1) & (by_key_.size() - 1);
    by_key_[at] = KeySlot{key, output};
    ++keys_;
  }

  // The output that the stream's name reaches, added when there is none.
  std::uint32_t Find(const char* tag, const char* direction) {
    const std::string key = rd::OutputKey(
        OutputNameOf(kind_, source_, tag, direction).c_str());
    const auto hash =
        static_cast<std::uint32_t>(std::hash<std::string>()(key));
    if ((outputs_.size() + 1) * 2 > by_name_.size()) Grow();
    std::size_t at = hash & (by_name_.size() - 1);
    for (; by_name_[at] != 0; at = (at + 1) & (by_name_.size() - 1)) {
      const Output& output = outputs_[by_name_[at] - 1];
      if (output.name_hash == hash &&
          rd::OutputKey(Name(output).c_str()) == key) {
        return by_name_[at] - 1;
      }
    }
    Output output = {0, hash, {}, {}};
    std::strncpy(output.tag, tag, sizeof output.tag - 1);
    std::strncpy(output.direction, direction, sizeof output.direction - 1);
    outputs_.push_back(output);
    by_name_[at] = static_cast<std::uint32_t>(outputs_.size());
    return by_name_[at] - 1;
  }

  void Grow() {
    by_name_.assign(by_name_.empty() ? 64 : by_name_.size() * 2, 0);
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
      std::size_t at = outputs_[i].name_hash & (by_name_.size() - 1);
      while (by_name_[at] != 0) at = (at + 1) & (by_name_.size() - 1);
      by_name_[at] = static_cast<std::uint32_t>(i + 1);
    }
  }

  rd::OutputKind kind_;
  const char* source_;
  std::deque<Output> outputs_;  // grows without copying what it holds
  StreamTable<std::uint32_t> by_stream_;  // output + 1; 0 not yet known
  std::vector<std::uint32_t> by_name_;    // output + 1 by name hash; 0 free
  std::vector<KeySlot> by_key_;
  std::size_t keys_ = 0;
};

// The outputs a split of the recording would write: one look through its
// records, which are read as the split reads them.
class OutputPlanner : public EntryHandler {
 public:
  explicit OutputPlanner(OutputTable* table) : table_(table) {}
  bool HandleEntry(const RecordEntry& entry) override {
    if (entry.has_record) {
      table_->Of(entry.tag.c_str(), entry.direction.c_str());
    }
    return true;
  }

 private:
  OutputTable* table_;
};

// What the readers find past the first unreadable head or length past the
// end, where the library's split stops: the records after it, and the
// bytes passed over.
class PastTheStop : public EntryHandler {
 public:
  bool HandleEntry(const RecordEntry& entry) override {
    if (stop < 0) {
      if ((entry.damage.unreadable_head || entry.damage.past_the_end) &&
          entry.damage.skipped > 0) {
        stop = entry.offset;
        at_head = entry.damage.unreadable_head;
        passed_over = entry.damage.skipped;
      }
      return true;
    }
    if (entry.damage.skipped > 0) passed_over += entry.damage.skipped;
    if (entry.has_record && !entry.damage.dropped) ++records;
    return true;
  }

  std::int64_t stop = -1;
  bool at_head = false;  // an unreadable head, else a length past the end
  std::int64_t passed_over = 0;
  long long records = 0;
};

std::string Gloss(rd::Problem problem, int record, int bytes) {
  using rd::Problem;
  const std::string number = std::to_string(record);
  switch (problem) {
    case Problem::kSourceMissing:
      return "the recording does not exist";
    case Problem::kSourceOpenFailed:
      return "the recording cannot be opened";
    case Problem::kHeaderIncomplete:
      return "no complete header line: not a recording";
    case Problem::kScramblingFlagMissing:
      return "the header line has no ENCRYPT= flag; read as unscrambled";
    case Problem::kEndOfFile:
      return "the end of the recording (logged at every end)";
    case Problem::kHeadRepairing:
      return "record " + number + ": empty length field, being repaired";
    case Problem::kHeadRepaired:
      return "record " + number + ": length field repaired";
    case Problem::kHeadUnrepairable:
      return "record " + number +
             ": unreadable record head; the split stops there";
    case Problem::kDataTruncated:
      return "the file ends inside a record, which is not written";
    case Problem::kNotScrambled:
      return "the recording is not scrambled: no descrambled copy is made";
    case Problem::kRecoveryOpenFailed:
      return "record " + number + ": its output cannot be opened to correct it";
    case Problem::kRecoveryReadFailed:
      return "the recording cannot be read; the split stops there";
    case Problem::kRecordDropped:
      return "record " + number + " had no data and was left out";
    case Problem::kRecordLonger:
      return "record " + number + " was " + std::to_string(bytes) +
             " bytes longer than its head said; corrected";
    case Problem::kRecordShorter:
      return "record " + number + " was " + std::to_string(bytes) +
             " bytes shorter than its head said; corrected";
    case Problem::kOutputDirectoryFailed:
      return "the output directory cannot be made";
    case Problem::kOutputCreateFailed:
      return "an output file cannot be created";
  }
  return std::string();
}

// A message of the error log as one line of UTF-8.
std::string Shown(const std::string& message) {
  std::string text = GbkToUtf8(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// Hears of every message the split logged, and of the records whose
// output name does not fit (the library counts the others per output).
// The messages wait in a temporary file for the report, however many a
// damaged recording brings.
class SplitObserver : public rd::RecordSink {
 public:
  explicit SplitObserver(OutputTable* unnamed) : unnamed_(unnamed) {}

  bool HearsRecords() const override { return false; }

  bool TakeRecord(const rd::ScannedRecord& record) override {
    ++unnamed_->Of(record.tag, record.direction).records;
    return true;
  }

  bool WithdrawRecord(const rd::ScannedRecord& record) override {
    --unnamed_->Of(record.tag, record.direction).records;
    return true;
  }

  void Report(rd::Problem problem, int record, int bytes,
              const char* message) override {
    const std::string gloss = Gloss(problem, record, bytes);
    log_bytes_ += static_cast<std::int64_t>(std::strlen(message)) +
                  kLeastLogEntryFrame;
    if (problem != rd::Problem::kEndOfFile) damaged_ = true;
    if (problem == rd::Problem::kHeadUnrepairable ||
        problem == rd::Problem::kDataTruncated) {
      stopped_early_ = true;
    }
    if (glosses_.size() < kGlossesKept) glosses_.push_back(gloss);
    ++messages_;
    if (!text_ && !text_failed_) {
      int error = 0;
      text_.reset(CreateTemporaryFile(&error));
      text_failed_ = !text_;
    }
    if (text_) {
      std::fprintf(text_.get(), "  %s\n    %s\n", gloss.c_str(),
                   Shown(message).c_str());
    }
  }

  long long messages() const { return messages_; }
  // The least the log grows by when all the messages reach it.
  std::int64_t log_bytes() const { return log_bytes_; }
  bool damaged() const { return damaged_; }
  // The library stopped at a head it could not read, or where the file
  // ends inside a record.
  bool stopped_early() const { return stopped_early_; }
  // The glosses of the first messages.
  const std::vector<std::string>& glosses() const { return glosses_; }

  // The messages' lines, for the report (null: they could not be held).
  OwnedFile TakeMessages() { return std::move(text_); }

 private:
  static constexpr std::size_t kGlossesKept = 8;
  OutputTable* unnamed_;
  long long messages_ = 0;
  std::int64_t log_bytes_ = 0;
  bool damaged_ = false;
  bool stopped_early_ = false;
  std::vector<std::string> glosses_;
  OwnedFile text_;
  bool text_failed_ = false;
};

// Writes the lines of count messages from text to out, or says how many
// there are when text (null: none) could not hold them.
void WriteMessageLines(std::FILE* text, long long count, std::FILE* out) {
  if (!text || std::fflush(text) != 0 || std::ferror(text)) {
    std::fprintf(out, "  %lld message%s (they could not be held for "
                 "this report)\n", count, count == 1 ? "" : "s");
    return;
  }
  std::rewind(text);
  CopyStream(text, out);
}

// The report's part on the log, for a FILE among several: said at its
// turn, once the entries it names are in the log or failed to get there.
struct LogReport {
  bool said = false;  // the report reached it: its messages follow it
  OwnedFile messages;
  long long count = 0;
};

// Error log entries held back, each with the time it was reported, in a
// temporary file: a split among several appends them to the log when its
// turn comes, so that recordings in one directory do not mix their entries.
class HeldLogEntries {
 public:
  // False when the entry cannot be held: then it goes to the log now.
  bool Hold(const char* message) {
    if (!file_ && !failed_) {
      int error = 0;
      file_.reset(CreateTemporaryFile(&error));
      failed_ = !file_;
    }
    if (failed_) return false;
    const rd::CalendarTime utc = rd::CurrentUtcTime();
    const auto length = static_cast<std::uint32_t>(std::strlen(message));
    if (std::fwrite(&utc, sizeof utc, 1, file_.get()) != 1 ||
        std::fwrite(&length, sizeof length, 1, file_.get()) != 1 ||
        std::fwrite(message, 1, length, file_.get()) != length) {
      // The temporary file is full: this entry and the rest go to the log
      // now; those held already still follow at the turn.
      failed_ = true;
      return false;
    }
    bytes_ += static_cast<std::int64_t>(length) + kLeastLogEntryFrame;
    return true;
  }

  // Whether any entry waits.
  bool HoldsAny() const { return static_cast<bool>(file_); }
  // The least the log grows by when the entries held reach it.
  std::int64_t Bytes() const { return bytes_; }

  // Appends the entries, in the order they came, to the log beside source.
  void Append(const char* source) {
    if (!file_) return;
    std::fflush(file_.get());
    std::rewind(file_.get());
    rd::ErrorLogAppender log(source);
    rd::CalendarTime utc;
    std::uint32_t length;
    std::vector<char> message;
    while (std::fread(&utc, sizeof utc, 1, file_.get()) == 1 &&
           std::fread(&length, sizeof length, 1, file_.get()) == 1) {
      message.resize(length + 1);
      if (std::fread(message.data(), 1, length, file_.get()) != length) break;
      message[length] = '\0';
      log.Write(message.data(), utc);
    }
  }

 private:
  OwnedFile file_;
  bool failed_ = false;
  std::int64_t bytes_ = 0;
};

// The kept-open policy, only reading the source, that hears which outputs
// could not be made (the library logs that without telling its observer),
// and may hold the split's log entries back.
class ToolSplit : public rd::KeptSplit {
 public:
  ToolSplit(std::shared_ptr<HeldLogEntries> held, ProgressBar* progress)
      : held_(std::move(held)), progress_(progress) {}

  bool HoldLogEntry(const char* message) override {
    return held_ && held_->Hold(message);
  }

  void OutputOpened(const char* name, bool opened) override {
    if (!opened) {
      failed_[name] = LastSystemError();
    } else {
      failed_.erase(name);
    }
  }

  void DirectoryFailed(const char* path) override {
    directory_error_ = LastSystemError();
    directory_failed_ = path;
  }

  void OutputStopped(const char* name) override {
    stopped_.emplace(name, LastSystemError());
  }

  // A stop request ends the split before the next record is written; the
  // progress shown is that of the records before it.
  bool StopBeforeRecord(std::int64_t offset) override {
    progress_->Update(offset);
    last_asked_ = offset;
    if (!StopRequested()) return false;
    stopped_at_ = offset;
    return true;
  }

  // The outputs whose writes failed, with the system's error.
  const std::unordered_map<std::string, int>& stopped() const {
    return stopped_;
  }
  // Where a stop request ended the split: the offset of the first record
  // not written; -1 when it went on to the end.
  std::int64_t stopped_at() const { return stopped_at_; }
  // The offset of the last record the split was asked about (-1: none):
  // where it stopped lies after it.
  std::int64_t last_asked() const { return last_asked_; }

  // The outputs that could not be opened, with the system's error.
  const std::unordered_map<std::string, int>& failed() const {
    return failed_;
  }
  const std::string& directory_failed() const { return directory_failed_; }
  int directory_error() const { return directory_error_; }

 private:
  std::shared_ptr<HeldLogEntries> held_;
  ProgressBar* progress_;
  std::unordered_map<std::string, int> failed_;
  std::unordered_map<std::string, int> stopped_;
  std::string directory_failed_;
  int directory_error_ = 0;
  std::int64_t stopped_at_ = -1;
  std::int64_t last_asked_ = -1;
};

// The outputs a split wrote, in the order first written, with their
// records: the library's, then those of records whose name did not fit.
class WrittenOutputs {
 public:
  WrittenOutputs(const rd::KeptSplit& split, const OutputTable& unnamed)
      : split_(split),
        kept_(static_cast<std::size_t>(split.OutputCount())),
        unnamed_(unnamed) {}

  std::size_t size() const { return kept_ + unnamed_.outputs().size(); }
  bool empty() const { return size() == 0; }
  std::string Name(std::size_t i) const {
    if (i >= kept_) return unnamed_.Name(unnamed_.outputs()[i - kept_]);
    char name[rd::kPathBufferSize];
    return split_.OutputName(static_cast<int>(i), name);
  }
  long long Records(std::size_t i) const {
    return i < kept_ ? split_.OutputRecords(static_cast<int>(i))
                     : unnamed_.outputs()[i - kept_].records;
  }
  // Of those, the records whose bytes all reached the file.
  long long Written(std::size_t i) const {
    return i < kept_ ? split_.OutputWrittenRecords(static_cast<int>(i)) : 0;
  }

 private:
  const rd::KeptSplit& split_;
  std::size_t kept_;
  const OutputTable& unnamed_;
};

// The path as the library takes it. A bare file name would be looked for
// in the default recording directory, so it is named in the current one.
std::string LibraryPath(std::string path) {
  const char separator = rd::PathSeparator();
#ifdef _WIN32
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const bool has_drive = path.size() >= 2 && path[1] == ':';
#else
  const bool has_drive = false;
#endif
  if (!has_drive &&
      !rd::NamesDirectory(path.c_str())) {
    path = std::string(".") + separator + path;
  }
  return path;
}

// A name below directory as it is shown: relative to it, and with the
// bytes of tags that a terminal would take as controls escaped.
std::string ShownOutput(const std::string& name, const std::string& directory) {
  const bool inside = name.compare(0, directory.size(), directory) == 0;
  return inside ? Printable(name.substr(directory.size())) : EscapedPath(name);
}

// The same with the directory before it, escaped as a path.
std::string ShownPath(const std::string& name, const std::string& directory) {
  const bool inside = name.compare(0, directory.size(), directory) == 0;
  return (inside ? EscapedPath(directory) : std::string()) +
         ShownOutput(name, directory);
}

// Where a split of a recording reads and writes, as the library forms it.
struct SplitPaths {
  std::vector<char> source;  // the path as the library takes it
  rd::SplitPlaces places;
};

// DIR of --output-dir as the library takes a path.
std::string OutputRoot(std::string root) {
#ifdef _WIN32
  for (char& c : root) {
    if (c == '/') c = '\\';
  }
#endif
  return root;
}

// False when the path is too long for the library. root (not empty) takes
// the place of the recording's directory.
bool FindSplitPaths(const std::string& given, const std::string& root,
                    SplitPaths* paths) {
  const std::string library_path = LibraryPath(given);
  paths->source.assign(library_path.begin(), library_path.end());
  paths->source.push_back('\0');
  return rd::FindSplitPlaces(library_path,
                             root.empty() ? nullptr : root.c_str(),
                             &paths->places);
}

// Makes root and the levels above it that are missing; false, with the
// system's error, when one cannot be made.
bool MakeDirectories(const std::string& root) {
  if (KindOf(root) == PathKind::kDirectory) return true;
  const char separator = rd::PathSeparator();
  for (std::size_t at = root.find(separator, 1); at != std::string::npos;
       at = root.find(separator, at + 1)) {
    const std::string level = root.substr(0, at);
    if (!level.empty() && level.back() != ':' &&
        KindOf(level) != PathKind::kDirectory && !MakeDirectory(level)) {
      return false;
    }
  }
  return MakeDirectory(root);
}

// Whether the output directory can be there: it is, or it can be made
// (and it is removed again, for the split to make when it writes, so that
// a split that writes nothing leaves nothing, as the library's). False,
// with the system's error, when it cannot be made.
bool OutputDirectoryCanBeMade(const std::string& directory) {
  // Something of that name is there: the library finds it there, as it
  // finds a directory, and says what it meets per output.
  if (PathIsThere(directory)) return true;
  if (!MakeDirectory(directory)) return false;
  RemoveEmptyDirectory(directory);
  return true;
}

// Every output the records of the recording from offset on would go to.
void PlanOutputs(const Recording& recording, std::int64_t from,
                 std::int64_t until, OutputTable* table) {
  OutputPlanner planner(table);
  ScanOptions options;
  options.keep_data = false;
  options.until = until;
  options.tags_as_split = true;
  recording.Scan(from, options, &planner);
}

}  // namespace

// The outputs of a recording lie in a directory named after it, which
// recordings whose names differ only in their extension share.
std::string SplitOutputDirectory(const std::string& given,
                                 const std::string& root) {
  SplitPaths paths;
  if (given == "-" || !FindSplitPaths(given, OutputRoot(root), &paths)) {
    return std::string();
  }
  return rd::OutputKey(paths.places.output_directory.c_str());
}

int SplitRecording(const char* command, const std::string& given,
                   const SplitRequest& request) {
  int status = 0;
  const int mode = request.mode;
  const bool append = request.append;
  const bool replace = request.replace;

  // The recording is checked as the library checks it, but before anything
  // is written: the library would log a refusal beside the path given.
  Recording recording;
  std::string note;
  // Its note on the header line is the library's to log and to report.
  if (!OpenRecording(command, given, &recording, &note, &status, false)) {
    return status;
  }
  if (recording.layout() == Layout::kTagRecords) {
    return Fail(command,
                "'" + EscapedPath(given) +
                    "' is a tag file of a split, not a recording: it has no "
                    "record markers to split by",
                2);
  }

  // The split reads as far as the recording reached now: a recorder that
  // writes faster than it reads cannot keep it going.
  const std::int64_t size = recording.Size();
  const std::string root = OutputRoot(request.output_root);
  SplitPaths paths;
  if (!FindSplitPaths(given, root, &paths)) {
    return Fail(command,
                "the path '" + EscapedPath(given) + "' is too long for the library", 2);
  }
  std::vector<char>& source = paths.source;
  const rd::SplitPlaces& places = paths.places;
  const char* output_directory = places.output_directory.c_str();
  const std::string directory = output_directory;
  std::string directory_itself = directory;
  directory_itself.pop_back();  // its separator
  if (!root.empty() && !MakeDirectories(root)) {
    return Fail(command,
                "cannot make the directory '" + EscapedPath(root) +
                    "': " + ErrorText(LastSystemError()),
                2);
  }
#ifndef _WIN32
  // The library opens no output through a link, but the directory's name
  // would lead there: the outputs, and --replace's deletions, stay out of
  // what a link names.
  if (IsSymbolicLink(directory_itself)) {
    return Fail(command,
                "the output directory '" + EscapedPath(directory_itself) +
                    "' is a symbolic link, not followed",
                2);
  }
#endif

  // The outputs this split writes, found before it, so that a split again
  // does not add every record to them a second time. They all lie in the
  // output directory: without it, there is none to look for.
  const rd::OutputKind kind = rd::OutputKindOfMode(mode);
  OutputTable planned(kind, places.named.c_str());
  const bool writes = kind != rd::OutputKind::kDescrambledCopy || recording.scrambled();
  const PathKind found = KindOf(directory_itself);
  if (writes && found != PathKind::kMissing &&
      found != PathKind::kMissingDirectory) {
    PlanOutputs(recording, recording.records_start(), size, &planned);
  }
  for (const OutputTable::Output& output : planned.outputs()) {
    const std::string name = planned.Name(output);
    if (!PathIsThere(name)) continue;
    if (replace) {
      if (!DeletePath(name)) {
        return Fail(command,
                    "cannot delete '" + ShownPath(name, directory) +
                        "': " + ErrorText(LastSystemError()),
                    2);
      }
    } else if (!append) {
      return Fail(command,
                  "'" + ShownPath(name, directory) +
                      "' exists from an earlier split (--append adds to it, "
                      "--replace deletes it first)",
                  2);
    }
  }

  // One that cannot be made is said once, before anything is written,
  // rather than logged for every record.
  if (writes && size > recording.records_start() &&
      !OutputDirectoryCanBeMade(directory_itself)) {
    const int error = LastSystemError();
    return Fail(command,
                "cannot make the directory '" + EscapedPath(directory_itself) + "': " +
                    ErrorText(error) +
                    (root.empty() ? " (--output-dir DIR puts the outputs "
                                    "elsewhere)"
                                  : ""),
                2);
  }

  CatchEndingSignals();
  const std::int64_t log_size = FileSizeOf(places.log);
  ProgressBar progress(size, size >= kProgressFrom && IsTerminal(Err()));
  OutputTable unnamed(kind, places.named.c_str());
  SplitObserver observer(&unnamed);
  // Among several FILEs, the log entries wait for this FILE's turn.
  std::shared_ptr<HeldLogEntries> held;
  if (JobFile() != nullptr) held = std::make_shared<HeldLogEntries>();
  ToolSplit files(held, &progress);
  const std::string log_source = places.source;
  int result = files.Split(source.data(), places, mode, size, &observer);
  // The held entries reach the log at this FILE's turn, after its report,
  // and the report's part on the log is said then: the log is named only
  // once they are in it; a log that cannot be written fails the FILE.
  std::shared_ptr<LogReport> log_report;
  if (held) {
    log_report = std::make_shared<LogReport>();
    const std::string log_path = places.log;
    const std::string shown_command = command;
    AtTurn([held, log_report, log_source, log_path, shown_command] {
      const std::int64_t before = FileSizeOf(log_path);
      held->Append(log_source.c_str());
      const bool logged =
          !held->HoldsAny() || LogGrew(log_path, before, held->Bytes());
      if (log_report->said) {
        std::fprintf(stdout, logged ? "Logged to %s:\n"
                                    : "Not logged (%s could not be written):\n",
                     EscapedPath(log_path).c_str());
        WriteMessageLines(log_report->messages.get(), log_report->count,
                          stdout);
        std::fflush(stdout);
      }
      if (logged) return 0;
      return Fail(shown_command.c_str(),
                  "cannot write the log '" + EscapedPath(log_path) + "'" +
                      ReasonGiven(ReasonCannotAppend(log_path)) +
                      (log_report->said ? "" : "; the entries above are not "
                                               "in it"),
                  2);
    });
  }
  // The outputs are complete on disk before the report.
  files.CloseAll();
  progress.Clear();

  if (result <= 0) {
    std::string what = "cannot split '" + EscapedPath(given) + "'";
    for (const std::string& gloss : observer.glosses()) what += ": " + gloss;
    // -1: the split could not have the memory it needs to begin.
    if (result < 0) what += ": " + ErrorText(OutOfMemoryError());
    return Fail(command, what, 2);
  }

  const std::string& log = places.log;
  // The outputs a stop request left unfinished: those that records after
  // it would have gone to.
  OutputTable unfinished(kind, places.named.c_str());
  const bool stopped = files.stopped_at() >= 0;
  if (stopped) PlanOutputs(recording, files.stopped_at(), size, &unfinished);
  // Their names, looked up once for each output written.
  std::unordered_set<std::string> unfinished_names;
  for (const OutputTable::Output& output : unfinished.outputs()) {
    unfinished_names.insert(unfinished.Name(output));
  }
  auto is_unfinished = [&](const std::string& name) {
    return unfinished_names.count(name) != 0;
  };

  std::fprintf(Out(), "Split %s (mode %s)",
               EscapedPath(source.data()).c_str(), ModeName(mode));
  const WrittenOutputs outputs(files, unnamed);
  if (outputs.empty()) {
    std::fprintf(Out(), ": no output written\n");
  } else {
    std::fprintf(Out(), " into %s\n", EscapedPath(directory).c_str());
  }
  long long written = 0;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string name = outputs.Name(i);
    const long long records = outputs.Records(i);
    // An output that could not be opened holds none of its records, one
    // whose write failed only those before the record it stopped in.
    const bool failed = files.failed().count(name) != 0;
    const bool short_written = !failed && files.stopped().count(name) != 0;
    const bool incomplete = !failed && !short_written && is_unfinished(name);
    if (short_written) {
      const long long reached = outputs.Written(i);
      std::fprintf(Out(), "  %s: %lld record%s, cut short: %lld more not "
                   "written\n",
                   ShownOutput(name, directory).c_str(), reached,
                   reached == 1 ? "" : "s", records - reached);
      written += reached;
      continue;
    }
    std::fprintf(Out(), "  %s: %lld record%s%s\n",
                 ShownOutput(name, directory).c_str(), records,
                 records == 1 ? "" : "s",
                 failed       ? ", not written"
                 : incomplete ? ", incomplete"
                              : "");
    if (!failed) written += records;
  }
  std::fprintf(Out(), "%lld record%s written\n", written, written == 1 ? "" : "s");
  // The library stops at an unreadable head and at a length past the end;
  // the readers read on.
  if (observer.stopped_early()) {
    // Read from the last record the split was asked about, not the whole
    // recording again: a recording often ends inside its last record.
    PastTheStop past;
    ScanOptions options;
    options.keep_data = false;
    recording.Scan(std::max(recording.records_start(), files.last_asked()),
                   options, &past);
    if (past.stop >= 0) {
      std::fprintf(Out(),
                   "The split stopped at %s at offset %lld, "
                   "as the library does; trc list, cat, info, play, screen "
                   "and export read on past it: %lld more record%s, %lld "
                   "byte%s passed over (trc list shows where)\n",
                   past.at_head ? "the unreadable head"
                                : "the length past the end of the file",
                   static_cast<long long>(past.stop), past.records,
                   past.records == 1 ? "" : "s",
                   static_cast<long long>(past.passed_over),
                   past.passed_over == 1 ? "" : "s");
    }
  }

  // The log is named when entries reached it (among several FILEs they
  // wait for their turn, after this report, and so does this part of it).
  const bool logged =
      held ? true : LogGrew(log, log_size, observer.log_bytes());
  if (observer.messages() > 0 && log_report) {
    log_report->messages = observer.TakeMessages();
    log_report->count = observer.messages();
    log_report->said = true;
  } else if (observer.messages() > 0) {
    std::fprintf(Out(), logged ? "Logged to %s:\n"
                               : "Not logged (%s could not be written):\n",
                 EscapedPath(log).c_str());
    const OwnedFile lines = observer.TakeMessages();
    WriteMessageLines(lines.get(), observer.messages(), Out());
  }

  // Outputs that could not be made: the library logged it, in Chinese only.
  status = observer.damaged() ? 1 : 0;
  if (!files.directory_failed().empty()) {
    status = Fail(command,
                  "cannot make the directory '" + EscapedPath(files.directory_failed()) +
                      "': " + ErrorText(files.directory_error()),
                  2);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (files.failed().empty() && files.stopped().empty()) break;
    const std::string name = outputs.Name(i);
    auto failed = files.failed().find(name);
    if (failed != files.failed().end()) {
      // The library opens no output through a link: say so, not ELOOP.
      status = Fail(command,
                    "cannot write '" + ShownPath(name, directory) +
                        "': " +
                        (IsSymbolicLink(name)
                             ? std::string("it is a symbolic link, not "
                                           "followed")
                             : ErrorText(failed->second)),
                    2);
      continue;
    }
    auto cut = files.stopped().find(name);
    if (cut != files.stopped().end()) {
      status = Fail(command,
                    "writing '" + ShownPath(name, directory) +
                        "' failed: " + ErrorText(cut->second) +
                        "; it is short, a part of its records",
                    2);
    }
  }
  if (observer.messages() > 0 && !logged) {
    status = Fail(command, "cannot write the log '" + EscapedPath(log) + "'" +
                               ReasonGiven(ReasonCannotAppend(log)),
                  2);
  }
  if (stopped) {
    for (const OutputTable::Output& output : unfinished.outputs()) {
      const std::string name = unfinished.Name(output);
      if (files.failed().count(name) != 0 || files.stopped().count(name) != 0) {
        continue;
      }
      Fail(command,
           "stopped: '" + ShownPath(name, directory) +
               (PathIsThere(name) ? "' is incomplete" : "' was not written"),
           0);
    }
    status = StopStatus();
  }
  return status;
}

}  // namespace trc
