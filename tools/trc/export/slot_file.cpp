// SlotFile: blocks of a temporary file held in memory, each at the place its
// number gives, read from the file when first needed and written back when
// another block needs the place or at a flush.
#include "export/slot_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/file_system.h"

namespace trc {

SlotFile::~SlotFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!path_.empty()) RemoveQuietly(path_);
}

bool SlotFile::Create(const char* what, std::string* error) {
  int failure = 0;
  const std::string base = TemporaryDirectory();
  std::FILE* made = CreateFileBeside(base + what, &path_, &failure);
  if (made != nullptr) {
    std::fclose(made);
    file_ = std::fopen(path_.c_str(), "r+b");
    if (file_ == nullptr) failure = errno;
  }
  if (file_ == nullptr) {
    *error = "cannot keep the table of records in " + base + ": " +
             ErrorText(failure);
    return false;
  }
  blocks_.assign(kHeld, Block());
  bytes_.assign(kHeld * kBlockSize, 0);
  return true;
}

bool SlotFile::Seek(std::int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file_, offset, SEEK_SET) == 0;
#else
  return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool SlotFile::WriteBack(std::size_t place) {
  Block& block = blocks_[place];
  if (!block.dirty) return true;
  block.dirty = false;
  const std::int64_t start = block.number * static_cast<std::int64_t>(kBlockSize);
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::int64_t>(kBlockSize, size_ - start));
  if (!Seek(start) ||
      std::fwrite(&bytes_[place * kBlockSize], count, 1, file_) != 1) {
    failed_ = true;
    return false;
  }
  in_file_ = std::max(in_file_, start + static_cast<std::int64_t>(count));
  return true;
}

// The held bytes of block number, read from the file where it has them;
// null on a failure.
char* SlotFile::Load(std::int64_t number) {
  if (failed_ || blocks_.empty()) return nullptr;
  const std::size_t place = static_cast<std::size_t>(number % kHeld);
  char* bytes = &bytes_[place * kBlockSize];
  Block& block = blocks_[place];
  if (block.number == number) return bytes;
  if (!WriteBack(place)) return nullptr;
  block.number = number;
  const std::int64_t start = number * static_cast<std::int64_t>(kBlockSize);
  std::size_t have = 0;
  if (start < in_file_) {
    have = static_cast<std::size_t>(
        std::min<std::int64_t>(kBlockSize, in_file_ - start));
    if (!Seek(start) || std::fread(bytes, have, 1, file_) != 1) {
      block.number = -1;
      failed_ = true;
      return nullptr;
    }
  }
  std::memset(bytes + have, 0, kBlockSize - have);
  return bytes;
}

bool SlotFile::Put(std::int64_t offset, const void* bytes, std::size_t count) {
  const char* from = static_cast<const char*>(bytes);
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  while (offset < end) {
    const std::int64_t number = offset / static_cast<std::int64_t>(kBlockSize);
    char* block = Load(number);
    if (block == nullptr) return false;
    const std::size_t within = static_cast<std::size_t>(offset % kBlockSize);
    const std::size_t part = static_cast<std::size_t>(
        std::min<std::int64_t>(kBlockSize - within, end - offset));
    std::memcpy(block + within, from, part);
    blocks_[static_cast<std::size_t>(number % kHeld)].dirty = true;
    from += part;
    offset += static_cast<std::int64_t>(part);
    size_ = std::max(size_, offset);
  }
  return true;
}

bool SlotFile::Get(std::int64_t offset, void* bytes, std::size_t count) {
  char* to = static_cast<char*>(bytes);
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  if (end > size_) return false;
  while (offset < end) {
    const std::int64_t number = offset / static_cast<std::int64_t>(kBlockSize);
    const char* block = Load(number);
    if (block == nullptr) return false;
    const std::size_t within = static_cast<std::size_t>(offset % kBlockSize);
    const std::size_t part = static_cast<std::size_t>(
        std::min<std::int64_t>(kBlockSize - within, end - offset));
    std::memcpy(to, block + within, part);
    to += part;
    offset += static_cast<std::int64_t>(part);
  }
  return true;
}

bool SlotFile::Flush() {
  for (std::size_t place = 0; place < blocks_.size(); ++place) {
    WriteBack(place);
  }
  return !failed_ && std::fflush(file_) == 0;
}

}  // namespace trc
