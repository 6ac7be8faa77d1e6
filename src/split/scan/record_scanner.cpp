#include "split/scan/record_scanner.h"

#include <cstring>

#include "files/messages.h"
#include "base/bounded_text.h"
#include "format/record_format.h"
#include "split/scan/length_recovery.h"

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
  RecordScanner(SourceReader* reader, bool read_time, RecordSink* sink)
      : reader_(reader), read_time_(read_time), sink_(sink) {}

  void Run() {
    State state = State::kReadMarker;
    while (state != State::kFinish) {
      if (state == State::kReadMarker) {
        while (TakeWholeRecord(&state)) {
        }
        if (state == State::kFinish) break;
      }
      state = Step(state);
    }
  }

 private:
  // The longest head a record can have: marker, tag, direction, '-',
  // length text, '-', "mm:ss" and its line feed.
  static constexpr std::uint32_t kLongestHead =
      2 + kTagLimit + kDirectionLimit + 1 + kLengthTextLimit + 1 + 6;

  // The common case at full speed: a sound record with a length of digits
  // whose head and data lie in the reader's buffer (with one byte after
  // them) is taken apart there, and its data handed on where it lies.
  // Anything else is left to the byte-wise states, which read the same
  // record again from its marker: false then, with *state unchanged.
  // False with *state kFinish when the sink ended the scan.
  bool TakeWholeRecord(State* state) {
    std::uint32_t available = 0;
    char* p = reader_->Peek(kLongestHead, &available);
    if (p == nullptr || available < kLongestHead ||
        static_cast<unsigned char>(p[0]) != kMarkerFirst ||
        static_cast<unsigned char>(p[1]) != kMarkerSecond) {
      return false;
    }
    std::uint32_t i = 2;
    while (i < 2 + kTagLimit && p[i] != 'S' && p[i] != 'R') ++i;
    if (p[i] != 'S' && p[i] != 'R') return false;
    const std::uint32_t tag_length = i - 2;
    const std::uint32_t direction_at = i;
    if (p[i + 1] != '-') return false;
    const std::uint32_t length_at = i + 2;
    std::uint32_t value = 0;
    for (i = length_at; i < length_at + kLengthTextLimit; ++i) {
      const unsigned digit = static_cast<unsigned char>(p[i]) - '0';
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    const std::uint32_t length_length = i - length_at;
    if (length_length == 0 || p[i] != '-') return false;
    const std::uint32_t time_at = i + 1;
    const std::uint32_t data_at = time_at + 6;
    const std::uint32_t needed = data_at + value + 1;
    if (available < needed) {
      p = reader_->Peek(needed, &available);
      if (p == nullptr || available < needed) return false;
    }

    // The fields are short: each is cleared whole and filled in place.
    // The head lies in the buffer for kLongestHead bytes, so the fields are
    // loaded a word at a time and cut at their ends.
    static_assert(kTagLimit == 3 && kLengthTextLimit <= 7,
                  "the fields fit in words");
    std::uint32_t tag_word;
    std::memcpy(&tag_word, p + 2, sizeof tag_word);
    tag_word &= WordMask<std::uint32_t>(tag_length);
    std::memcpy(tag_, &tag_word, sizeof tag_word);
    direction_[0] = p[direction_at];
    direction_[1] = '\0';
    std::uint64_t length_word;
    std::memcpy(&length_word, p + length_at, sizeof length_word);
    length_word &= WordMask<std::uint64_t>(length_length);
    std::memcpy(length_text_, &length_word, sizeof length_word);
    if (read_time_) {
      minute_[0] = p[time_at];
      minute_[1] = p[time_at + 1];
      second_[0] = p[time_at + 3];
      second_[1] = p[time_at + 4];
    }
    data_length_ = static_cast<int>(value);
    marker_offset_ = reader_->Position();
    // The trailer is skipped unexamined, as the byte-wise states do.
    reader_->Seek(marker_offset_ + data_at + value + 2);
    record_ = ScannedRecord{tag_, direction_, length_text_, minute_, second_,
                            p + data_at, value, marker_offset_};
    record_.packed_tag = tag_word;
    if (read_time_ && IsFormedTime(p + time_at)) {
      record_.whole = p;
      record_.whole_length = data_at + value;
      record_.whole_direction_at = direction_at;
    }
    // The data is followed by a zero byte for as long as the sink has it.
    char* after = p + data_at + value;
    const char kept = *after;
    *after = '\0';
    const bool taken = sink_->TakeRecord(record_);
    *after = kept;
    // The recovery may be given this record after the buffer has moved on.
    record_.data = nullptr;
    if (!taken) {
      *state = State::kFinish;
      return false;
    }
    ++record_counter_;
    return true;
  }

  // A word whose first count bytes in memory are set, the rest clear.
  template <typename Word>
  static Word WordMask(std::uint32_t count) {
    static const unsigned char kOnes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF};
    Word mask;
    std::memcpy(&mask, kOnes + 8 - count, sizeof mask);
    return mask;
  }

  // "mm:ss\n" of digits, as a record head's time is formed.
  static bool IsFormedTime(const char* time) {
    auto digit = [](char byte) {
      return static_cast<unsigned char>(byte - '0') <= 9;
    };
    return digit(time[0]) && digit(time[1]) && time[2] == ':' &&
           digit(time[3]) && digit(time[4]) && time[5] == '\n';
  }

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

  // Reports a problem of the record being read; its message names it.
  State ReportNumbered(Problem problem, const char* format) {
    char message[100];
    FormatBounded(message, sizeof message, format, record_counter_ + 1);
    sink_->Report(problem, record_counter_ + 1, 0, message);
    return State::kFinish;
  }

  State Report(Problem problem, const char* message) {
    sink_->Report(problem, record_counter_ + 1, 0, message);
    return State::kFinish;
  }

  // The end of the file, or a failed read, inside a record head.
  State HeadCutShort() {
    return Report(Problem::kDataTruncated, messages::kDataTruncated);
  }

  State ReadMarker() {
    char marker[2];
    std::uint32_t got = 0;
    marker_offset_ = reader_->Position();
    if (!reader_->Read(marker, 2, &got)) return State::kFinish;
    if (got < 2) return Report(Problem::kEndOfFile, messages::kEndOfFileReached);
    if (static_cast<unsigned char>(marker[0]) == kMarkerFirst &&
        static_cast<unsigned char>(marker[1]) == kMarkerSecond) {
      return State::kReadTag;
    }
    // A wrong marker where the first record should begin has no previous
    // record to recover.
    if (record_counter_ == 0) {
      return ReportNumbered(Problem::kHeadUnrepairable,
                            messages::kHeadUnrepairable);
    }
    return State::kRecover;
  }

  State Recover() {
    bool goes_on = RecoverRecordLength(record_, record_counter_, reader_,
                                       sink_);
    return goes_on ? State::kReadMarker : State::kFinish;
  }

  // How a field of the head ended.
  enum class FieldEnd { kStopByte, kTooLong, kCutShort };

  // Reads the bytes of a field into field (limit bytes at most, zero-filled
  // first) up to the first byte that is_stop accepts, which is read too.
  template <typename StopByte>
  FieldEnd ReadField(char* field, int limit, StopByte is_stop, int* length) {
    std::memset(field, 0, static_cast<std::size_t>(limit) + 1);
    for (*length = 0;; ++*length) {
      char byte;
      if (reader_->ReadByte(&byte) != ReadResult::kOk) {
        return FieldEnd::kCutShort;
      }
      if (is_stop(byte)) return FieldEnd::kStopByte;
      if (*length == limit) return FieldEnd::kTooLong;
      field[*length] = byte;
    }
  }

  State FieldFailed(FieldEnd end) {
    if (end == FieldEnd::kCutShort) return HeadCutShort();
    return ReportNumbered(Problem::kHeadUnrepairable,
                          messages::kHeadUnrepairable);
  }

  static bool IsDash(char byte) { return byte == '-'; }

  State ReadTag() {
    int length = 0;
    const FieldEnd end = ReadField(
        tag_, kTagLimit, [](char byte) { return byte == 'S' || byte == 'R'; },
        &length);
    if (end != FieldEnd::kStopByte) return FieldFailed(end);
    // The direction begins with this byte: read it again.
    reader_->Seek(reader_->Position() - 1);
    return State::kReadDirection;
  }

  State ReadDirection() {
    int length = 0;
    const FieldEnd end = ReadField(direction_, kDirectionLimit, IsDash, &length);
    return end == FieldEnd::kStopByte ? State::kReadLength : FieldFailed(end);
  }

  State ReadLength() {
    int length = 0;
    const FieldEnd end = ReadField(length_text_, kLengthTextLimit, IsDash,
                                   &length);
    if (end != FieldEnd::kStopByte) return FieldFailed(end);
    return length == 0 ? State::kRepairLength : State::kAllocateData;
  }

  // The length field was empty: the length is taken to be what stands
  // between this '-' and the next, within five bytes.
  State RepairLength() {
    ReportNumbered(Problem::kHeadRepairing, messages::kHeadRepairing);
    std::memset(length_text_, 0, sizeof length_text_);
    for (int length = 0; length <= kRepairedLengthLimit; ++length) {
      char byte;
      if (reader_->ReadByte(&byte) != ReadResult::kOk) return HeadCutShort();
      if (byte == '-') {
        ReportNumbered(Problem::kHeadRepaired, messages::kHeadRepaired);
        return length == 0 ? State::kRepairLength : State::kAllocateData;
      }
      if (length < kRepairedLengthLimit) length_text_[length] = byte;
    }
    std::memset(length_text_, 0, sizeof length_text_);
    return ReportNumbered(Problem::kHeadUnrepairable,
                              messages::kHeadUnrepairable);
  }

  State AllocateData() {
    // The length text ends at a '-', so it holds no sign and is never
    // negative.
    data_length_ = ParseDecimal(length_text_);
    // One buffer grows to the largest record; each record sees its data
    // followed by a zero byte, as a fresh zero-filled buffer would give.
    std::uint32_t needed = static_cast<std::uint32_t>(data_length_) + 1;
    if (needed > data_capacity_) {
      data_.Reset(needed);
      data_capacity_ = data_.Data() != nullptr ? needed : 0;
      if (data_.Data() == nullptr) {
        return Report(Problem::kRecoveryReadFailed,
                      messages::kRecoveryReadFailed);
      }
    }
    // The read fills the data; only the zero after it is left to set.
    data_.Data()[needed - 1] = '\0';
    return State::kReadTime;
  }

  State ReadTime() {
    if (read_time_) {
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
    if (!reader_->Read(data_.Data(), length, &got) || got < length) {
      return Report(Problem::kDataTruncated, messages::kDataTruncated);
    }
    return State::kDispatch;
  }

  State Dispatch() {
    // The trailer is skipped unexamined, even where the file ends in it.
    reader_->Seek(reader_->Position() + 2);
    record_ = ScannedRecord{tag_, direction_, length_text_, minute_, second_,
                            data_.Data(),
                            static_cast<std::uint32_t>(data_length_),
                            marker_offset_};
    if (!sink_->TakeRecord(record_)) return State::kFinish;
    ++record_counter_;
    return State::kReadMarker;
  }

  SourceReader* reader_;
  const bool read_time_;
  RecordSink* sink_;

  char tag_[4] = {};  // kTagLimit bytes and a zero
  char direction_[kDirectionLimit + 1] = {};
  char length_text_[8] = {};  // room for a word
  char minute_[3] = {};
  char second_[3] = {};
  int data_length_ = 0;
  platform::Buffer data_{0};  // from the platform's heap
  std::uint32_t data_capacity_ = 0;
  int record_counter_ = 0;
  // The record taken last. Its fields keep it until the next marker is
  // read right, so the recovery, which comes before that, is given it.
  ScannedRecord record_ = {};
  std::int64_t marker_offset_ = 0;
};

}  // namespace

void ScanRecords(SourceReader* source, std::int64_t start, bool read_time,
                 RecordSink* sink) {
  source->Seek(start);
  RecordScanner(source, read_time, sink).Run();
}

}  // namespace trlog
