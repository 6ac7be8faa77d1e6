#include "split/output_names.h"

#include "format/record_format.h"
#include "split/output_writers.h"

namespace trlog {

OutputNames::Output* OutputNames::Find(const char* tag,
                                       const char* direction) {
  // The key packs the bytes that name the output: up to three of the tag
  // and the one of the direction, as the kind uses them.
  std::uint32_t key = 0;
  if (kind_ != OutputKind::kDescrambledCopy) {
    int length = 0;
    while (tag[length] != '\0') {
      if (length == kTagLimit) return nullptr;
      key |= static_cast<std::uint32_t>(static_cast<unsigned char>(tag[length]))
             << (8 * length);
      ++length;
    }
    if (kind_ == OutputKind::kDirectionStream) {
      if (direction[0] == '\0' || direction[1] != '\0') return nullptr;
      key |= static_cast<std::uint32_t>(static_cast<unsigned char>(direction[0]))
             << 24;
    }
  }
  Output& output = outputs_[(key * 2654435761u) >> 26];
  if (output.used && output.key == key) return &output;
  if (!FormatOutputName(output.name, kind_, source_, tag, direction)) {
    output.used = false;
    return nullptr;
  }
  output.key = key;
  output.used = true;
  output.file = platform::kNoFile;
  output.generation = 0;
  return &output;
}

}  // namespace trlog
