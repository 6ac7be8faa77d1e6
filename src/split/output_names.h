// The outputs of a split's streams: a record's tag and direction lead to its
// output in one probe of a hash table with linear probing, the output's
// name formed once, when its stream first comes.
#ifndef TRLOG_SPLIT_OUTPUT_NAMES_H
#define TRLOG_SPLIT_OUTPUT_NAMES_H

#include <cstdint>

#include "format/record_format.h"
#include "split/output_files.h"
#include "split/record_layout.h"

namespace trlog {

class OutputNames {
 public:
  OutputNames(OutputKind kind, const char* source)
      : kind_(kind), source_(source) {}
  OutputNames(const OutputNames&) = delete;
  OutputNames& operator=(const OutputNames&) = delete;
  ~OutputNames();

  // The output of records of this tag and direction in files. kNoOutput
  // when its name does not fit (*no_memory false) or there is no memory to
  // hold it (*no_memory true).
  OutputId Find(const char* tag, const char* direction, OutputFiles* files,
                bool* no_memory) {
    std::uint32_t key = 0;
    if (!KeyOf(tag, direction, &key)) {
      return FindByName(tag, direction, files, no_memory);
    }
    if (size_ > 0) {
      for (std::uint32_t at = SlotOf(key) & (size_ - 1);
           slots_[at].id != kNoOutput; at = (at + 1) & (size_ - 1)) {
        if (slots_[at].key == key) return slots_[at].id;
      }
    }
    return Add(key, tag, direction, files, no_memory);
  }

 private:
  struct Slot {
    std::uint32_t key;
    OutputId id;  // kNoOutput: free
  };

  static std::uint32_t SlotOf(std::uint32_t key) {
    const std::uint32_t hash = key * 2654435761u;
    return hash ^ (hash >> 15);
  }

  // The key packs the bytes that name the output: up to three of the tag
  // and the one of the direction, as the kind uses them.
  bool KeyOf(const char* tag, const char* direction,
             std::uint32_t* key) const {
    if (kind_ == OutputKind::kDescrambledCopy) return true;
    for (int length = 0; tag[length] != '\0'; ++length) {
      if (length == kTagLimit) return false;
      *key |= static_cast<std::uint32_t>(static_cast<unsigned char>(tag[length]))
              << (8 * length);
    }
    if (kind_ == OutputKind::kDirectionStream) {
      if (direction[0] == '\0' || direction[1] != '\0') return false;
      *key |= static_cast<std::uint32_t>(
                  static_cast<unsigned char>(direction[0]))
              << 24;
    }
    return true;
  }
  OutputId FindByName(const char* tag, const char* direction,
                      OutputFiles* files, bool* no_memory) const;
  OutputId Add(std::uint32_t key, const char* tag, const char* direction,
               OutputFiles* files, bool* no_memory);
  bool Grow();

  OutputKind kind_;
  const char* source_;
  Slot* slots_ = nullptr;  // three quarters full at most
  std::uint32_t size_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace trlog

#endif  // TRLOG_SPLIT_OUTPUT_NAMES_H
