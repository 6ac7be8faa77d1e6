// The outputs of one split by name, in chunks from the platform's allocator.
#include "split/output_table.h"

#include <cstring>

namespace trlog {
namespace {

std::uint32_t HashOf(const char* key) {
  std::uint32_t hash = 2166136261u;
  for (; *key != '\0'; ++key) {
    hash = (hash ^ static_cast<unsigned char>(*key)) * 16777619u;
  }
  return hash;
}

// Grows an array of pointers from count to count * 2 (at least 8).
template <typename T>
bool GrowPointers(T*** array, std::size_t* count) {
  const std::size_t grown = *count == 0 ? 8 : *count * 2;
  T** bigger = static_cast<T**>(platform::Allocate(grown * sizeof(T*)));
  if (bigger == nullptr) return false;
  std::memset(bigger, 0, grown * sizeof(T*));
  if (*count > 0) std::memcpy(bigger, *array, *count * sizeof(T*));
  platform::Release(*array);
  *array = bigger;
  *count = grown;
  return true;
}

}  // namespace

bool OutputKeyOf(const char* name, char (&key)[kPathBufferSize]) {
  const std::size_t length = std::strlen(name);
  if (length >= sizeof key) return false;
  std::memcpy(key, name, length + 1);
  platform::UpperCasePath(key);
  return true;
}

const char* OutputTable::NameOf(OutputId id,
                                char (&name)[kPathBufferSize]) const {
  const OutputState& output = At(id);
  const char* kept = names_[output.name_at >> kNameChunkShift] +
                     (output.name_at & (kNameChunkSize - 1));
  if (!output.name_in_directory) return kept;
  const std::size_t length = std::strlen(kept);
  std::memcpy(name, directory_, directory_length_);
  std::memcpy(name + directory_length_, kept, length + 1);
  return name;
}

OutputTable::~OutputTable() {
  for (std::size_t i = 0; i < chunk_count_; ++i) platform::Release(chunks_[i]);
  platform::Release(chunks_);
  for (std::size_t i = 0; i < name_chunk_count_; ++i) {
    platform::Release(names_[i]);
  }
  platform::Release(names_);
  platform::Release(index_);
}

OutputId OutputTable::Find(const char* name) {
  char key[kPathBufferSize];
  if (!OutputKeyOf(name, key)) return kNoOutput;
  const std::uint32_t hash = HashOf(key);
  if (index_size_ > 0) {
    for (std::uint32_t at = hash & (index_size_ - 1); index_[at] != 0;
         at = (at + 1) & (index_size_ - 1)) {
      const OutputId id = index_[at] - 1;
      if (At(id).hash != hash) continue;
      char name_of[kPathBufferSize];
      char other[kPathBufferSize];
      if (OutputKeyOf(NameOf(id, name_of), other) &&
          std::strcmp(other, key) == 0) {
        return id;
      }
    }
  }
  if (!Add(name, std::strlen(name), hash)) return kNoOutput;
  return count_ - 1;
}

bool OutputTable::Add(const char* name, std::size_t length,
                      std::uint32_t hash) {
  // Outputs share one directory: the first one's names it.
  if (count_ == 0) {
    const char* last = std::strrchr(name, platform::PathSeparator());
    directory_length_ = last != nullptr ? static_cast<std::size_t>(last - name) + 1 : 0;
    std::memcpy(directory_, name, directory_length_);
  }
  const bool in_directory =
      directory_length_ > 0 && length > directory_length_ &&
      std::memcmp(name, directory_, directory_length_) == 0;
  if (in_directory) {
    name += directory_length_;
    length -= directory_length_;
  }
  if ((static_cast<std::uint32_t>(count_) + 1) * 4 > index_size_ * 3 &&
      !GrowIndex()) {
    return false;
  }
  const std::size_t chunk = static_cast<std::size_t>(count_) >> kChunkShift;
  if (chunk >= chunk_count_ && !GrowPointers(&chunks_, &chunk_count_)) {
    return false;
  }
  if (chunks_[chunk] == nullptr) {
    chunks_[chunk] = static_cast<OutputState*>(
        platform::Allocate(sizeof(OutputState) * kChunkSize));
    if (chunks_[chunk] == nullptr) return false;
  }
  // The name goes to the last chunk of names, or to a new one.
  if (names_made_ == 0 || name_used_ + length + 1 > kNameChunkSize) {
    if (names_made_ == name_chunk_count_ &&
        !GrowPointers(&names_, &name_chunk_count_)) {
      return false;
    }
    names_[names_made_] = static_cast<char*>(platform::Allocate(kNameChunkSize));
    if (names_[names_made_] == nullptr) return false;
    ++names_made_;
    name_used_ = 0;
  }
  const std::size_t last = names_made_ - 1;
  std::memcpy(names_[last] + name_used_, name, length + 1);

  OutputState& output = chunks_[chunk][count_ & (kChunkSize - 1)];
  std::memset(&output, 0, sizeof output);
  output.name_at =
      static_cast<std::uint32_t>(last << kNameChunkShift) + name_used_;
  output.hash = hash;
  output.name_in_directory = in_directory;
  output.file = platform::kNoFile;
  output.noted_start = -1;
  output.open_newer = output.open_older = kNoOutput;
  output.buffer_newer = output.buffer_older = kNoOutput;
  name_used_ += static_cast<std::uint32_t>(length + 1);

  std::uint32_t slot = hash & (index_size_ - 1);
  while (index_[slot] != 0) slot = (slot + 1) & (index_size_ - 1);
  ++count_;
  index_[slot] = count_;
  return true;
}

bool OutputTable::GrowIndex() {
  const std::uint32_t grown = index_size_ == 0 ? 64 : index_size_ * 2;
  auto* bigger = static_cast<std::int32_t*>(
      platform::Allocate(grown * sizeof(std::int32_t)));
  if (bigger == nullptr) return false;
  std::memset(bigger, 0, grown * sizeof(std::int32_t));
  for (OutputId id = 0; id < count_; ++id) {
    std::uint32_t slot = At(id).hash & (grown - 1);
    while (bigger[slot] != 0) slot = (slot + 1) & (grown - 1);
    bigger[slot] = id + 1;
  }
  platform::Release(index_);
  index_ = bigger;
  index_size_ = grown;
  return true;
}

}  // namespace trlog
