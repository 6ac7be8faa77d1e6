#include "split/output_names.h"

#include "split/output_writers.h"

namespace trlog {

OutputNames::Output* OutputNames::Form(Output* output, std::uint32_t key,
                                       const char* tag,
                                       const char* direction) {
  if (!FormatOutputName(output->name, kind_, source_, tag, direction)) {
    output->used = false;
    return nullptr;
  }
  output->key = key;
  output->used = true;
  output->file = platform::kNoFile;
  output->generation = 0;
  return output;
}

}  // namespace trlog
