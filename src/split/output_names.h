// The names of a split's outputs, formed once per output rather than once
// per record, each with the handle a keeping policy holds it under.
#ifndef TRLOG_SPLIT_OUTPUT_NAMES_H
#define TRLOG_SPLIT_OUTPUT_NAMES_H

#include <cstdint>

#include "base/bounded_text.h"
#include "format/record_format.h"
#include "platform/platform.h"
#include "split/record_layout.h"

namespace trlog {

class OutputNames {
 public:
  struct Output {
    std::uint32_t key;
    bool used;
    char name[kPathBufferSize];
    // The handle the policy gave in generation (0: none).
    platform::FileHandle file;
    std::uint64_t generation;
  };

  OutputNames(OutputKind kind, const char* source) : kind_(kind), source_(source) {}
  OutputNames(const OutputNames&) = delete;
  OutputNames& operator=(const OutputNames&) = delete;

  // The output of records of this tag and direction, its name formed when
  // it is not held. Null for a tag or direction longer than a record head
  // holds, or a name that does not fit: those are formed by the caller.
  // A bounded number are held; one that is asked for again after others
  // took its place is formed again.
  Output* Find(const char* tag, const char* direction) {
    std::uint32_t key = 0;
    if (!KeyOf(tag, direction, &key)) return nullptr;
    Output& output = outputs_[(key * 2654435761u) >> 26];
    if (output.used && output.key == key) return &output;
    return Form(&output, key, tag, direction);
  }

 private:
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
  Output* Form(Output* output, std::uint32_t key, const char* tag,
               const char* direction);

  static constexpr int kSlots = 64;
  OutputKind kind_;
  const char* source_;
  Output outputs_[kSlots] = {};
};

}  // namespace trlog

#endif  // TRLOG_SPLIT_OUTPUT_NAMES_H
