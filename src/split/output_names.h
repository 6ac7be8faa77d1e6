// The outputs of a split's streams: a record's tag and direction lead to its
// output in one probe of a hash table with linear probing, the output's
// name formed once, when its stream first comes.
#ifndef TRLOG_SPLIT_OUTPUT_NAMES_H
#define TRLOG_SPLIT_OUTPUT_NAMES_H

#include <cstdint>
#include <cstring>

#include "format/record_format.h"
#include "split/output_files.h"
#include "split/record_layout.h"
#include "split/scan/record_sink.h"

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
    return FindByKey(key, tag, direction, files, no_memory);
  }

  // The output of a scanned record; its tag packed by the scan is its key.
  OutputId Find(const ScannedRecord& record, OutputFiles* files,
                bool* no_memory) {
    if (record.packed_tag == kNoPackedTag) {
      return Find(record.tag, record.direction, files, no_memory);
    }
    std::uint32_t key = 0;
    if (kind_ != OutputKind::kDescrambledCopy) {
      char bytes[4];
      std::memcpy(bytes, &record.packed_tag, sizeof bytes);
      if (kind_ == OutputKind::kDirectionStream) bytes[3] = record.direction[0];
      std::memcpy(&key, bytes, sizeof key);
    }
    return FindByKey(key, record.tag, record.direction, files, no_memory);
  }

 private:
  OutputId FindByKey(std::uint32_t key, const char* tag, const char* direction,
                     OutputFiles* files, bool* no_memory) {
    if (size_ > 0) {
      for (std::uint32_t at = SlotOf(key) & (size_ - 1);
           slots_[at].id != kNoOutput; at = (at + 1) & (size_ - 1)) {
        if (slots_[at].key == key) return slots_[at].id;
      }
    }
    return Add(key, tag, direction, files, no_memory);
  }

  struct Slot {
    std::uint32_t key;
    OutputId id;  // kNoOutput: free
  };

  static std::uint32_t SlotOf(std::uint32_t key) {
    const std::uint32_t hash = key * 2654435761u;
    return hash ^ (hash >> 15);
  }

  // The key packs the bytes that name the output: up to three of the tag
  // and the one of the direction, as the kind uses them, in the order they
  // stand in memory (as the scan packs a tag).
  bool KeyOf(const char* tag, const char* direction,
             std::uint32_t* key) const {
    if (kind_ == OutputKind::kDescrambledCopy) return true;
    char bytes[4] = {};
    for (int length = 0; tag[length] != '\0'; ++length) {
      if (length == kTagLimit) return false;
      bytes[length] = tag[length];
    }
    if (kind_ == OutputKind::kDirectionStream) {
      if (direction[0] == '\0' || direction[1] != '\0') return false;
      bytes[3] = direction[0];
    }
    std::memcpy(key, bytes, sizeof bytes);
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
