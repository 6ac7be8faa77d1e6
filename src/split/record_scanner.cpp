#include "split/record_scanner.h"

#include <cstring>
#include <memory>
#include <new>

#include "files/error_log.h"
#include "files/messages.h"
#include "files/path_derivation.h"
#include "recording/bounded_text.h"
#include "recording/record_format.h"
#include "split/length_recovery.h"
#include "split/output_writers.h"
#include "split/source_reader.h"

namespace trlog {
namespace {

// The scan's states; each step returns the next one.
enum class State {
  kReadMarker,
  kRecover,
  kReadTag,
  kReadDirection,
  kReadLength,
  kRepairLength,
  kAllocateData,
  kReadTime,
  kReadData,
  kDispatch,
  kFinish,
};

class RecordScanner {
 public:
  RecordScanner(const char* source, const char* header, int split_mode,
                int scrambling_flag, SourceReader* reader)
      : source_(source),
        header_(header),
        split_mode_(split_mode),
        scrambling_flag_(scrambling_flag),
        reader_(reader) {}

  void Run() {
    State state = State::kReadMarker;
    while (state != State::kFinish) state = Step(state);
  }

 private:
  State Step(State state) {
    switch (state) {
      case State::kReadMarker: return ReadMarker();
      case State::kRecover: return Recover();
      case State::kReadTag: return ReadTag();
      case State::kReadDirection: return ReadDirection();
      case State::kReadLength: return ReadLength();
      case State::kRepairLength: return RepairLength();
      case State::kAllocateData: return AllocateData();
      case State::kReadTime: return ReadTime();
      case State::kReadData: return ReadData();
      case State::kDispatch: return Dispatch();
      case State::kFinish: break;
    }
    return State::kFinish;
  }

  // Logs a message that names the record being read.
  State LogNumbered(const char* format) {
    char message[100];
    FormatBounded(message, sizeof message, format, record_counter_ + 1);
    WriteErrorLog(message, source_);
    return State::kFinish;
  }

  State Log(const char* message) {
    WriteErrorLog(message, source_);
    return State::kFinish;
  }

  // The end of the file, or a failed read, inside a record head.
  State HeadCutShort() { return Log(messages::kDataTruncated); }

  State ReadMarker() {
    char marker[2];
    std::uint32_t got = 0;
    if (!reader_->Read(marker, 2, &got)) return State::kFinish;
    if (got < 2) return Log(messages::kEndOfFileReached);
    if (static_cast<unsigned char>(marker[0]) == kMarkerFirst &&
        static_cast<unsigned char>(marker[1]) == kMarkerSecond) {
      return State::kReadTag;
    }
    // A wrong marker where the first record should begin has no previous
    // record to recover.
    if (record_counter_ == 0) return LogNumbered(messages::kHeadUnrepairable);
    return State::kRecover;
  }

  State Recover() {
    bool goes_on = RecoverRecordLength(
        source_, tag_, direction_, length_text_, minute_, second_, header_,
        split_mode_, scrambling_flag_, record_counter_, reader_);
    return goes_on ? State::kReadMarker : State::kFinish;
  }

  State ReadTag() {
    std::memset(tag_, 0, sizeof tag_);
    for (int length = 0;; ++length) {
      char byte;
      if (reader_->ReadByte(&byte) != ReadResult::kOk) return HeadCutShort();
      if (byte == 'S' || byte == 'R') {
        // The direction begins with this byte: read it again.
        reader_->Seek(reader_->Position() - 1);
        return State::kReadDirection;
      }
      if (length == kTagLimit) return LogNumbered(messages::kHeadUnrepairable);
      tag_[length] = byte;
    }
  }

  State ReadDirection() {
    std::memset(direction_, 0, sizeof direction_);
    for (int length = 0;; ++length) {
      char byte;
      if (reader_->ReadByte(&byte) != ReadResult::kOk) return HeadCutShort();
      if (byte == '-') return State::kReadLength;
      if (length == kDirectionLimit) {
        return LogNumbered(messages::kHeadUnrepairable);
      }
      direction_[length] = byte;
    }
  }

  State ReadLength() {
    std::memset(length_text_, 0, sizeof length_text_);
    for (int length = 0;; ++length) {
      char byte;
      if (reader_->ReadByte(&byte) != ReadResult::kOk) return HeadCutShort();
      if (byte == '-') {
        return length == 0 ? State::kRepairLength : State::kAllocateData;
      }
      if (length == kLengthTextLimit) {
        return LogNumbered(messages::kHeadUnrepairable);
      }
      length_text_[length] = byte;
    }
  }

  // The length field was empty: the length is taken to be what stands
  // between this '-' and the next, within five bytes.
  State RepairLength() {
    LogNumbered(messages::kHeadRepairing);
    std::memset(length_text_, 0, sizeof length_text_);
    for (int length = 0; length <= kRepairedLengthLimit; ++length) {
      char byte;
      if (reader_->ReadByte(&byte) != ReadResult::kOk) return HeadCutShort();
      if (byte == '-') {
        LogNumbered(messages::kHeadRepaired);
        return length == 0 ? State::kRepairLength : State::kAllocateData;
      }
      if (length < kRepairedLengthLimit) length_text_[length] = byte;
    }
    std::memset(length_text_, 0, sizeof length_text_);
    return LogNumbered(messages::kHeadUnrepairable);
  }

  State AllocateData() {
    // The length text ends at a '-', so it holds no sign and is never
    // negative.
    data_length_ = ParseDecimal(length_text_);
    // One buffer grows to the largest record; each record sees its data
    // followed by a zero byte, as a fresh zero-filled buffer would give.
    std::uint32_t needed = static_cast<std::uint32_t>(data_length_) + 1;
    if (needed > data_capacity_) {
      data_.reset(new (std::nothrow) char[needed]);
      data_capacity_ = data_ != nullptr ? needed : 0;
      if (data_ == nullptr) return Log(messages::kRecoveryReadFailed);
    }
    std::memset(data_.get(), 0, needed);
    return State::kReadTime;
  }

  State ReadTime() {
    if (split_mode_ == 0 || split_mode_ == 2) {
      std::uint32_t got = 0;
      if (!reader_->Read(minute_, 2, &got) || got < 2) return HeadCutShort();
      if (reader_->Skip(1) != ReadResult::kOk) return HeadCutShort();
      if (!reader_->Read(second_, 2, &got) || got < 2) return HeadCutShort();
    } else if (reader_->Skip(5) != ReadResult::kOk) {
      return HeadCutShort();
    }
    if (reader_->Skip(1) != ReadResult::kOk) return HeadCutShort();
    return State::kReadData;
  }

  State ReadData() {
    std::uint32_t length = static_cast<std::uint32_t>(data_length_);
    std::uint32_t got = 0;
    if (!reader_->Read(data_.get(), length, &got) || got < length) {
      return Log(messages::kDataTruncated);
    }
    return State::kDispatch;
  }

  State Dispatch() {
    // The trailer is skipped unexamined, even where the file ends in it.
    reader_->Seek(reader_->Position() + 2);
    if (split_mode_ == 0) {
      SaveTagRecord(source_, tag_, direction_, length_text_, minute_, second_,
                    data_.get(), header_);
    } else if (split_mode_ == 1) {
      SaveDirectionStream(source_, tag_, direction_, length_text_, data_.get(),
                          header_);
    } else if (scrambling_flag_ != kScrambled) {
      char message[kPathBufferSize + 64];
      FormatBounded(message, sizeof message, messages::kSourceNotScrambled,
                    source_);
      return Log(message);
    } else {
      SaveDescrambledRecord(source_, tag_, direction_, length_text_, minute_,
                            second_, data_.get(), header_);
    }
    ++record_counter_;
    return State::kReadMarker;
  }

  const char* source_;
  const char* header_;
  const int split_mode_;
  const int scrambling_flag_;
  SourceReader* reader_;

  char tag_[kTagLimit + 1] = {};
  char direction_[kDirectionLimit + 1] = {};
  char length_text_[kLengthTextLimit + 1] = {};
  char minute_[3] = {};
  char second_[3] = {};
  int data_length_ = 0;
  std::unique_ptr<char[]> data_;
  std::uint32_t data_capacity_ = 0;
  int record_counter_ = 0;
};

}  // namespace

void SplitRecords(const char* source, const char* header, int header_length,
                  int split_mode, int scrambling_flag) {
  char name[kPathBufferSize];
  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.share = platform::Share::ReadWrite;
  options.disposition = platform::Disposition::OpenExisting;
  options.random_access_hint = true;
  platform::File file;
  if (ParseFilePath(name, source, kSourceFile)) {
    file.Reset(platform::OpenFile(name, options));
  }
  if (!file.IsOpen()) {
    WriteErrorLog(messages::kSourceOpenFailed, source);
    return;
  }
  SourceReader reader(file.Handle(), scrambling_flag == kScrambled);
  if (!reader.IsUsable()) {
    WriteErrorLog(messages::kRecoveryReadFailed, source);
    return;
  }
  reader.Seek(header_length);
  RecordScanner(source, header, split_mode, scrambling_flag, &reader).Run();
}

}  // namespace trlog
