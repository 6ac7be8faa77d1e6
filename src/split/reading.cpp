// The reading interface (reading.h) over the core: its types mapped onto the
// core's own, the scan through the core's scanner, and the split through the
// core's split entry with the kept output policy.
#include "split/reading.h"

#include <cstring>
#include <new>

#include "base/bounded_text.h"
#include "files/error_log.h"
#include "files/messages.h"
#include "files/path_derivation.h"
#include "format/header_line.h"
#include "format/record_format.h"
#include "platform/platform.h"
#include "split/output_files.h"
#include "split/output_writers.h"
#include "split/record_layout.h"
#include "split/scan/record_scanner.h"
#include "split/scan/record_sink.h"
#include "split/scan/source_reader.h"
#include "split/split_entry.h"

namespace trlog {
namespace reading {

static_assert(kPathBufferSize == trlog::kPathBufferSize, "path buffer");
static_assert(kTagLimit == trlog::kTagLimit, "tag limit");
static_assert(kDirectionLimit == trlog::kDirectionLimit, "direction limit");
static_assert(kKeyByte == trlog::kKeyByte, "key byte");
static_assert(sizeof RecordingHeader::text == sizeof trlog::RecordingHeader::text,
              "header text");

namespace {

// The interface's problems are the core's, value for value.
#define TRLOG_SAME_PROBLEM(name)                                   \
  static_assert(static_cast<int>(Problem::name) ==                 \
                    static_cast<int>(trlog::Problem::name),        \
                "problem " #name)
TRLOG_SAME_PROBLEM(kSourceMissing);
TRLOG_SAME_PROBLEM(kSourceOpenFailed);
TRLOG_SAME_PROBLEM(kHeaderIncomplete);
TRLOG_SAME_PROBLEM(kScramblingFlagMissing);
TRLOG_SAME_PROBLEM(kEndOfFile);
TRLOG_SAME_PROBLEM(kHeadRepairing);
TRLOG_SAME_PROBLEM(kHeadRepaired);
TRLOG_SAME_PROBLEM(kHeadUnrepairable);
TRLOG_SAME_PROBLEM(kDataTruncated);
TRLOG_SAME_PROBLEM(kNotScrambled);
TRLOG_SAME_PROBLEM(kRecoveryOpenFailed);
TRLOG_SAME_PROBLEM(kRecoveryReadFailed);
TRLOG_SAME_PROBLEM(kRecordDropped);
TRLOG_SAME_PROBLEM(kRecordLonger);
TRLOG_SAME_PROBLEM(kRecordShorter);
TRLOG_SAME_PROBLEM(kOutputDirectoryFailed);
TRLOG_SAME_PROBLEM(kOutputCreateFailed);
#undef TRLOG_SAME_PROBLEM

CalendarTime FromCore(const trlog::CalendarTime& time) {
  return CalendarTime{time.year, time.month,  time.day,
                      time.hour, time.minute, time.second};
}

trlog::CalendarTime ToCore(const CalendarTime& time) {
  return trlog::CalendarTime{time.year, time.month,  time.day,
                             time.hour, time.minute, time.second};
}

ScannedRecord FromCore(const trlog::ScannedRecord& record) {
  ScannedRecord shown;
  shown.tag = record.tag;
  shown.direction = record.direction;
  shown.length_text = record.length_text;
  shown.minute = record.minute;
  shown.second = record.second;
  shown.data = record.data;
  shown.data_length = record.data_length;
  shown.offset = record.offset;
  shown.data_in_source = record.data_source != nullptr;
  shown.data_offset = record.data_offset;
  shown.scanned = &record;
  return shown;
}

// A sink of the interface's as the core's scanner hears it.
class SinkOfCore : public trlog::RecordSink {
 public:
  explicit SinkOfCore(reading::RecordSink* sink) : sink_(sink) {}
  bool TakeRecord(const trlog::ScannedRecord& record) override {
    return sink_->TakeRecord(FromCore(record));
  }
  bool WithdrawRecord(const trlog::ScannedRecord& record) override {
    return sink_->WithdrawRecord(FromCore(record));
  }
  void Report(trlog::Problem problem, int record_number, int bytes,
              const char* message) override {
    sink_->Report(static_cast<reading::Problem>(problem), record_number, bytes,
                  message);
  }
  bool HearsRecords() const override { return sink_->HearsRecords(); }

 private:
  reading::RecordSink* sink_;
};

// A piece taker of the interface's as the core hands pieces.
class TakerOfCore : public trlog::PieceTaker {
 public:
  explicit TakerOfCore(reading::PieceTaker* taker) : taker_(taker) {}
  bool TakePiece(const char* bytes, std::uint32_t count) override {
    return taker_->TakePiece(bytes, count);
  }

 private:
  reading::PieceTaker* taker_;
};

// Objects of the core are made through the platform's allocator, whose
// failure leaves them null.
template <typename T, typename... Arguments>
T* Make(Arguments&&... arguments) {
  void* block = platform::Allocate(sizeof(T));
  return block == nullptr ? nullptr
                          : new (block) T(static_cast<Arguments&&>(arguments)...);
}

template <typename T>
void Unmake(T* object) {
  if (object == nullptr) return;
  object->~T();
  platform::Release(object);
}

}  // namespace

CalendarTime CurrentUtcTime() { return FromCore(platform::CurrentUtcTime()); }

bool ParseHeaderTime(const char* header, CalendarTime* utc8) {
  trlog::CalendarTime time = {};
  if (!trlog::ParseHeaderTime(header, &time)) return false;
  *utc8 = FromCore(time);
  return true;
}

int ParseClockField(const char* text) { return trlog::ParseClockField(text); }

// ---- RecordingFile ---------------------------------------------------------

RecordingFile::OpenError RecordingFile::Open(const char* path) {
  Close();
  platform::OpenOptions options;
  options.access = platform::Access::Read;
  options.share = platform::Share::ReadWrite;
  options.disposition = platform::Disposition::OpenExisting;
  platform::OpenError error = platform::OpenError::None;
  handle_ = platform::OpenFile(path, options, &error);
  if (handle_ != platform::kNoFile) return OpenError::kNone;
  return error == platform::OpenError::NotFound ? OpenError::kNotFound
                                                : OpenError::kOther;
}

void RecordingFile::Close() {
  if (handle_ != platform::kNoFile) platform::CloseFile(handle_);
  handle_ = platform::kNoFile;
}

void RecordingFile::ReadHeader(RecordingHeader* header) const {
  trlog::RecordingHeader core;
  platform::SeekFile(handle_, 0, platform::SeekFrom::Begin);
  trlog::ReadRecordingHeader(handle_, &core);
  std::memcpy(header->text, core.text, sizeof header->text);
  header->length = core.length;
  header->scrambling_flag = core.scrambling_flag;
  header->flag_found = core.flag_found;
}

bool RecordingFile::ReadAt(std::int64_t offset, char* bytes,
                           std::uint32_t count, std::uint32_t* got) const {
  *got = 0;
  return platform::SeekFile(handle_, offset, platform::SeekFrom::Begin) &&
         platform::ReadFile(handle_, bytes, count, got);
}

std::int64_t RecordingFile::Size() const {
  std::int64_t size = 0;
  platform::SeekFile(handle_, 0, platform::SeekFrom::End, &size);
  return size;
}

// ---- RecordReader ----------------------------------------------------------

RecordReader::RecordReader(const RecordingFile& file, bool scrambled)
    : reader_(Make<SourceReader>(file.handle_, scrambled)) {}

RecordReader::~RecordReader() { Unmake(reader_); }

bool RecordReader::IsUsable() const {
  return reader_ != nullptr && reader_->IsUsable();
}

std::int64_t RecordReader::Position() const { return reader_->Position(); }

void RecordReader::Seek(std::int64_t position) { reader_->Seek(position); }

ReadResult RecordReader::ReadByte(char* byte) {
  return static_cast<ReadResult>(reader_->ReadByte(byte));
}
void RecordReader::SetEnd(std::int64_t end) { reader_->SetEnd(end); }

bool RecordReader::Read(char* bytes, std::uint32_t count, std::uint32_t* got) {
  return reader_->Read(bytes, count, got);
}

static_assert(static_cast<int>(ReadResult::kFailed) ==
                  static_cast<int>(trlog::ReadResult::kFailed),
              "read result");

void RecordReader::ScanRecords(std::int64_t start, bool read_time,
                               RecordSink* sink) {
  SinkOfCore core(sink);
  trlog::ScanRecords(reader_, start, read_time, &core);
}

bool RecordReader::TakeRecordData(const ScannedRecord& record,
                                  PieceTaker* taker) {
  TakerOfCore core(taker);
  if (record.scanned == nullptr) {
    return record.data_length == 0 ||
           taker->TakePiece(record.data, record.data_length);
  }
  return trlog::TakeRecordData(
      *static_cast<const trlog::ScannedRecord*>(record.scanned), &core);
}

bool RecordReader::ReadInPieces(std::int64_t offset, std::int64_t length,
                                PieceTaker* taker) {
  TakerOfCore core(taker);
  return trlog::ReadInPieces(reader_, offset, length, &core);
}

// ---- Names and places ------------------------------------------------------

OutputKind OutputKindOfMode(int split_mode) {
  return static_cast<OutputKind>(PlanOfSplitMode(split_mode).kind);
}
static_assert(static_cast<int>(OutputKind::kDescrambledCopy) ==
                  static_cast<int>(trlog::OutputKind::kDescrambledCopy),
              "output kind");

bool FormatOutputName(char (&name)[kPathBufferSize], OutputKind kind,
                      const char* source, const char* tag,
                      const char* direction) {
  return trlog::FormatOutputName(name, static_cast<trlog::OutputKind>(kind),
                                 source, tag, direction);
}

std::string OutputKey(const char* name) {
  char key[kPathBufferSize];
  return OutputKeyOf(name, key) ? std::string(key) : std::string(name);
}

char PathSeparator() { return platform::PathSeparator(); }

bool NamesDirectory(const char* path) {
  return FindLastCharacter(path, platform::PathSeparator()) != nullptr;
}

bool FindSplitPlaces(const std::string& source, const char* directory,
                     SplitPlaces* places) {
  const char separator = platform::PathSeparator();
  places->source = source;
  if (directory != nullptr) {
    const char* last = FindLastCharacter(source.c_str(), separator);
    std::string placed = directory;
    while (placed.size() > 1 && placed.back() == separator) placed.pop_back();
    if (placed.empty() || placed.back() != separator) placed += separator;
    placed += last != nullptr ? last + 1 : source.c_str();
    places->source = placed;
  }
  if (places->source.size() >= kPathBufferSize) return false;
  char named[kPathBufferSize];
  std::memcpy(named, places->source.c_str(), places->source.size() + 1);
  platform::UpperCasePath(named);
  places->named = named;
  char output_directory[kPathBufferSize];
  char log_directory[kPathBufferSize];
  if (!ParseFilePath(log_directory, places->source.c_str(), kSourceDirectory) ||
      !ParseFilePath(output_directory, named, kOutputDirectory)) {
    return false;
  }
  places->output_directory = output_directory;
  places->log_directory = log_directory;
  places->log = places->log_directory + kErrorLogName;
  return true;
}

// ---- KeptSplit -------------------------------------------------------------

// The kept-open policy, only reading the source, telling its owner what
// failed.
class KeptSplit::Policy : public KeepingOutputFiles {
 public:
  explicit Policy(KeptSplit* owner)
      : KeepingOutputFiles(platform::Access::Read), owner_(owner) {}

  bool HoldLogEntry(const char* message) override {
    return owner_->HoldLogEntry(message);
  }
  // Called when an output is opened, not for every record.
  Opened Open(OutputId output) override {
    const Opened how = KeepingOutputFiles::Open(output);
    char name[kPathBufferSize];
    owner_->OutputOpened(NameOf(output, name), how == Opened::kExisting ||
                                             how == Opened::kCreated);
    return how;
  }
  bool MakeDirectory(const char* path) override {
    if (KeepingOutputFiles::MakeDirectory(path)) return true;
    owner_->DirectoryFailed(path);
    return false;
  }
  void OutputStopped(const char* name) override {
    owner_->OutputStopped(name);
  }
  bool StopBeforeRecord(std::int64_t offset) override {
    return owner_->StopBeforeRecord(offset);
  }

 private:
  KeptSplit* owner_;
};

KeptSplit::KeptSplit() : policy_(Make<Policy>(this)) {}

KeptSplit::~KeptSplit() { Unmake(policy_); }

bool KeptSplit::HoldLogEntry(const char*) { return false; }
void KeptSplit::OutputOpened(const char*, bool) {}
void KeptSplit::DirectoryFailed(const char*) {}
void KeptSplit::OutputStopped(const char*) {}
bool KeptSplit::StopBeforeRecord(std::int64_t) { return false; }

int KeptSplit::Split(char* source_path, const SplitPlaces& places,
                     int split_mode, std::int64_t source_end,
                     RecordSink* observer) {
  if (policy_ == nullptr) return -1;
  SinkOfCore core(observer);
  SplitPlacement placement;
  if (places.source != source_path) placement.placed = places.source.c_str();
  placement.source_end = source_end;
  return SplitFile(source_path, split_mode, policy_,
                   observer != nullptr ? &core : nullptr, placement);
}

void KeptSplit::CloseAll() {
  if (policy_ != nullptr) policy_->CloseAll();
}

int KeptSplit::OutputCount() const {
  return policy_ != nullptr ? policy_->Count() : 0;
}

const char* KeptSplit::OutputName(int output,
                                  char (&name)[kPathBufferSize]) const {
  return policy_->NameOf(output, name);
}

long long KeptSplit::OutputRecords(int output) const {
  return policy_->RecordsOf(output);
}

long long KeptSplit::OutputWrittenRecords(int output) const {
  return policy_->WrittenRecordsOf(output);
}

// ---- ErrorLogAppender ------------------------------------------------------

class ErrorLogAppender::Log : public ErrorLog {
 public:
  explicit Log(const char* source) : ErrorLog(source) {}
};

ErrorLogAppender::ErrorLogAppender(const char* source)
    : log_(Make<Log>(source)) {}

ErrorLogAppender::~ErrorLogAppender() { Unmake(log_); }

void ErrorLogAppender::Write(const char* message, const CalendarTime& utc) {
  if (log_ != nullptr) log_->Write(message, ToCore(utc));
}

}  // namespace reading
}  // namespace trlog
