#include "split/scan/source_reader.h"

#include <cstring>
#include <new>

#include "format/record_format.h"
#include "split/scan/record_sink.h"

namespace trlog {

SourceReader::SourceReader(platform::FileHandle file, bool scrambled)
    : file_(file),
      scrambled_(scrambled),
      buffer_(new (std::nothrow) char[kCapacity]) {}

// Loads the buffer from the position on. False when the read failed.
bool SourceReader::Fill() {
  buffer_start_ = position_;
  buffer_length_ = 0;
  if (!platform::SeekFile(file_, position_, platform::SeekFrom::Begin)) {
    return false;
  }
  std::uint32_t got = 0;
  const std::uint32_t room = Room(buffer_start_, kCapacity);
  bool ok = room == 0 || platform::ReadFile(file_, buffer_.get(), room, &got);
  buffer_length_ = got;
  if (scrambled_) ScrambleBuffer(buffer_.get(), static_cast<std::int32_t>(got));
  return ok;
}

// Keeps the buffered bytes from the position on and reads the file on after
// them into the rest of the buffer. False when the read failed.
bool SourceReader::TopUp() {
  const std::int64_t offset = position_ - buffer_start_;
  if (offset < 0 || offset > buffer_length_) return Fill();
  const std::uint32_t kept = buffer_length_ - static_cast<std::uint32_t>(offset);
  std::memmove(buffer_.get(), buffer_.get() + offset, kept);
  buffer_start_ = position_;
  buffer_length_ = kept;
  if (!platform::SeekFile(file_, buffer_start_ + kept,
                          platform::SeekFrom::Begin)) {
    return false;
  }
  std::uint32_t got = 0;
  const std::uint32_t room = Room(buffer_start_ + kept, kCapacity - kept);
  bool ok = room == 0 ||
            platform::ReadFile(file_, buffer_.get() + kept, room, &got);
  if (scrambled_) {
    ScrambleBuffer(buffer_.get() + kept, static_cast<std::int32_t>(got));
  }
  buffer_length_ = kept + got;
  return ok;
}

char* SourceReader::PeekAfterTopUp(std::uint32_t* available) {
  TopUp();
  const std::int64_t offset = position_ - buffer_start_;
  if (offset < 0 || offset >= buffer_length_) {
    *available = 0;
    return nullptr;
  }
  *available = buffer_length_ - static_cast<std::uint32_t>(offset);
  return buffer_.get() + offset;
}

bool SourceReader::Read(char* bytes, std::uint32_t count, std::uint32_t* got) {
  *got = 0;
  while (*got < count) {
    std::int64_t offset = position_ - buffer_start_;
    if (offset < 0 || offset >= buffer_length_) {
      if (!Fill()) return false;
      if (buffer_length_ == 0) break;
      offset = 0;
    }
    std::uint32_t available =
        buffer_length_ - static_cast<std::uint32_t>(offset);
    std::uint32_t take = count - *got;
    if (take > available) take = available;
    std::memcpy(bytes + *got, buffer_.get() + offset, take);
    *got += take;
    position_ += take;
  }
  return true;
}

ReadResult SourceReader::ReadByte(char* byte) {
  std::int64_t offset = position_ - buffer_start_;
  if (offset >= 0 && offset < buffer_length_) {
    *byte = buffer_[offset];
    ++position_;
    return ReadResult::kOk;
  }
  std::uint32_t got = 0;
  if (!Read(byte, 1, &got)) return ReadResult::kFailed;
  return got == 1 ? ReadResult::kOk : ReadResult::kEnd;
}

ReadResult SourceReader::Skip(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    char ignored;
    ReadResult result = ReadByte(&ignored);
    if (result != ReadResult::kOk) return result;
  }
  return ReadResult::kOk;
}

bool ReadInPieces(SourceReader* source, std::int64_t offset,
                  std::int64_t length, PieceTaker* taker) {
  const std::int64_t position = source->Position();
  source->Seek(offset);
  char piece[kPieceSize];
  bool taken = true;
  while (length > 0 && taken) {
    const std::uint32_t count =
        length < kPieceSize ? static_cast<std::uint32_t>(length) : kPieceSize;
    std::uint32_t got = 0;
    source->Read(piece, count, &got);
    if (got < count) std::memset(piece + got, 0, count - got);
    taken = taker->TakePiece(piece, count);
    length -= count;
  }
  source->Seek(position);
  return taken;
}

bool TakeRecordData(const ScannedRecord& record, PieceTaker* taker) {
  if (record.data_source != nullptr) {
    return ReadInPieces(record.data_source, record.data_offset,
                        record.data_length, taker);
  }
  return record.data_length == 0 ||
         taker->TakePiece(record.data, record.data_length);
}

}  // namespace trlog
