// Reads a recording through a buffer of its own, descrambling as it goes,
// at a logical position that the scanner and the recovery share.
#ifndef TRLOG_SPLIT_SCAN_SOURCE_READER_H
#define TRLOG_SPLIT_SCAN_SOURCE_READER_H

#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace trlog {

enum class ReadResult { kOk, kEnd, kFailed };

class SourceReader {
 public:
  // Reads file (not owned); every byte is XORed with the key byte when
  // scrambled, so callers see the plain records.
  SourceReader(platform::FileHandle file, bool scrambled);

  // False when the buffer could not be allocated.
  bool IsUsable() const { return buffer_ != nullptr; }

  // Reads up to count bytes at the position and moves past them. Returns
  // false when a read of the file failed; *got bytes came either way, fewer
  // than count only at the end of the file or on failure.
  bool Read(char* bytes, std::uint32_t count, std::uint32_t* got);

  // Reads one byte: kEnd at the end of the file, kFailed when the read
  // failed.
  ReadResult ReadByte(char* byte);

  // Moves past count bytes, which must be there.
  ReadResult Skip(std::uint32_t count);

  std::int64_t Position() const { return position_; }

  // Reads the file only up to end, as if it ended there (a recording that
  // grows while it is read); -1, as made: to its end.
  void SetEnd(std::int64_t end) { end_ = end; }
  void Seek(std::int64_t position) { position_ = position; }

  // The buffered bytes from the position on, without moving it: at least
  // want of them (want <= kCapacity) unless the file ends or a read fails
  // first; *available tells how many. The bytes may be changed in place
  // for as long as they are looked at, and must be put back. Null when
  // none are there.
  char* Peek(std::uint32_t want, std::uint32_t* available) {
    const std::int64_t offset = position_ - buffer_start_;
    if (offset >= 0 && offset < buffer_length_ &&
        buffer_length_ - offset >= want) {
      *available = buffer_length_ - static_cast<std::uint32_t>(offset);
      return buffer_.get() + offset;
    }
    return PeekAfterTopUp(available);
  }

  // The most bytes Peek can hold: more than the longest record.
  static constexpr std::uint32_t kCapacity = 256 * 1024;

 private:
  // Of count bytes wanted at offset, how many lie before the end set.
  std::uint32_t Room(std::int64_t offset, std::uint32_t count) const {
    if (end_ < 0 || offset + count <= end_) return count;
    return offset >= end_ ? 0 : static_cast<std::uint32_t>(end_ - offset);
  }
  bool Fill();
  bool TopUp();
  char* PeekAfterTopUp(std::uint32_t* available);

  platform::FileHandle file_;
  bool scrambled_;
  std::unique_ptr<char[]> buffer_;
  std::int64_t buffer_start_ = 0;   // file offset of buffer_[0]
  std::uint32_t buffer_length_ = 0;  // bytes valid in buffer_
  std::int64_t position_ = 0;
  std::int64_t end_ = -1;
};

// Takes data a piece at a time.
class PieceTaker {
 public:
  virtual ~PieceTaker() = default;
  // Returns false to take no more.
  virtual bool TakePiece(const char* bytes, std::uint32_t count) = 0;
};

// The most bytes ReadInPieces hands over at once.
constexpr std::uint32_t kPieceSize = 16 * 1024;

// Reads length bytes of source from offset on and hands them to taker in
// pieces, then puts the position back where it was: however long the data,
// no more than one piece is held. Bytes the file no longer holds come as
// zeros. Returns false when taker took no more.
bool ReadInPieces(SourceReader* source, std::int64_t offset,
                  std::int64_t length, PieceTaker* taker);

// The data of a record to taker: data itself, or read in pieces when the
// record does not hold it.
struct ScannedRecord;
bool TakeRecordData(const ScannedRecord& record, PieceTaker* taker);

}  // namespace trlog

#endif  // TRLOG_SPLIT_SCAN_SOURCE_READER_H
