// The table of a split's streams and their outputs.
#include "split/output_names.h"

#include "platform/platform.h"
#include "split/output_writers.h"

namespace trlog {

OutputNames::~OutputNames() { platform::Release(slots_); }

OutputId OutputNames::FindByName(const char* tag, const char* direction,
                                 OutputFiles* files, bool* no_memory) const {
  *no_memory = false;
  char name[kPathBufferSize];
  if (!FormatOutputName(name, kind_, source_, tag, direction)) {
    return kNoOutput;
  }
  const OutputId id = files->Find(name);
  *no_memory = id == kNoOutput;
  return id;
}

OutputId OutputNames::Add(std::uint32_t key, const char* tag,
                          const char* direction, OutputFiles* files,
                          bool* no_memory) {
  const OutputId id = FindByName(tag, direction, files, no_memory);
  if (id == kNoOutput) return id;
  if ((count_ + 1) * 4 > size_ * 3 && !Grow()) {
    // Found all the same; the next record of the stream looks it up again.
    return id;
  }
  std::uint32_t at = SlotOf(key) & (size_ - 1);
  while (slots_[at].id != kNoOutput) at = (at + 1) & (size_ - 1);
  slots_[at].key = key;
  slots_[at].id = id;
  ++count_;
  return id;
}

bool OutputNames::Grow() {
  const std::uint32_t grown = size_ == 0 ? 64 : size_ * 2;
  Slot* bigger = static_cast<Slot*>(platform::Allocate(grown * sizeof(Slot)));
  if (bigger == nullptr) return false;
  for (std::uint32_t i = 0; i < grown; ++i) bigger[i].id = kNoOutput;
  for (std::uint32_t i = 0; i < size_; ++i) {
    if (slots_[i].id == kNoOutput) continue;
    std::uint32_t at = SlotOf(slots_[i].key) & (grown - 1);
    while (bigger[at].id != kNoOutput) at = (at + 1) & (grown - 1);
    bigger[at] = slots_[i];
  }
  platform::Release(slots_);
  slots_ = bigger;
  size_ = grown;
  return true;
}

}  // namespace trlog
