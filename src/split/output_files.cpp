#include "split/output_files.h"

namespace trlog {
namespace {

platform::OpenOptions OutputOptions(platform::Disposition disposition) {
  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.share = platform::Share::ReadWrite;
  options.disposition = disposition;
  options.random_access_hint = true;
  options.refuse_symbolic_link = true;
  return options;
}

// Cuts size bytes off the end of an open file, unless it is shorter. The
// position is left at the new end, which *end receives.
bool CutOpenFile(platform::FileHandle file, std::int64_t size,
                 std::int64_t* end) {
  std::int64_t length = 0;
  if (!platform::SeekFile(file, 0, platform::SeekFrom::End, &length) ||
      length < size) {
    return false;
  }
  platform::SeekFile(file, -size, platform::SeekFrom::End, end);
  platform::TruncateFile(file);
  return true;
}

}  // namespace

std::string OutputKey(const char* name) {
  std::string key = name;
  platform::UpperCasePath(&key[0]);
  return key;
}

platform::FileHandle OutputFiles::OpenAtEnd(const char* name, Opened* how,
                                            std::int64_t* end) {
  *end = 0;
  *how = Opened::kFailed;
  bool created = false;
  platform::File file(platform::OpenFile(
      name, OutputOptions(platform::Disposition::OpenAlways), nullptr,
      &created));
  if (!file.IsOpen()) return platform::kNoFile;
  if (has_source_ && !created) {
    bool known = false;
    for (const std::string& other : others_) {
      if (other == name) {
        known = true;
        break;
      }
    }
    if (!known && IsSource(file.Handle())) {
      *how = Opened::kIsSource;
      return platform::kNoFile;
    }
    if (!known && others_.size() < kOthersKept) others_.push_back(name);
  }
  *how = created ? Opened::kCreated : Opened::kExisting;
  platform::SeekFile(file.Handle(), 0, platform::SeekFrom::End, end);
  return file.Release();
}

platform::FileHandle OutputFiles::OpenToCut(const char* name) const {
  platform::File file(platform::OpenFile(
      name, OutputOptions(platform::Disposition::OpenExisting)));
  if (file.IsOpen() && IsSource(file.Handle())) return platform::kNoFile;
  return file.Release();
}

bool OutputFiles::IsSource(platform::FileHandle file) const {
  platform::FileIdentity identity;
  return has_source_ && platform::IdentifyFile(file, &identity) &&
         platform::SameFile(identity, source_);
}

StoppedOutputs::Stop* StoppedOutputs::Find(const char* name) {
  if (stops_.empty()) return nullptr;
  const std::string key = OutputKey(name);
  for (Stop& stop : stops_) {
    if (stop.key == key) return &stop;
  }
  return nullptr;
}

void StoppedOutputs::Add(const char* name, std::int64_t record_start,
                         bool record_is_last) {
  stops_.push_back(Stop{OutputKey(name), record_start, record_is_last});
}

bool StoppedOutputs::BeginRecord(const char* name) {
  if (stops_.empty()) return false;
  Stop* stop = Find(name);
  if (stop == nullptr) return false;
  stop->record_is_last = false;
  return true;
}

bool StoppedOutputs::Cut(Stop* stop, platform::FileHandle file) {
  if (!stop->record_is_last) return true;
  std::int64_t length = 0;
  if (!platform::SeekFile(file, 0, platform::SeekFrom::End, &length)) {
    return false;
  }
  // What the record left is cut, never more: the file may hold less.
  if (length > stop->record_start) {
    platform::SeekFile(file, stop->record_start, platform::SeekFrom::Begin);
    platform::TruncateFile(file);
  }
  stop->record_is_last = false;
  return true;
}

bool ReopeningOutputFiles::MakeDirectory(const char* path) {
  return platform::MakeDirectory(path) !=
         platform::MakeDirectoryResult::Failed;
}

platform::FileHandle ReopeningOutputFiles::OpenForAppend(const char* name,
                                                         Opened* how) {
  writing_stopped_ = stopped_.BeginRecord(name);
  name_ = name;
  return OpenAtEnd(name, how, &record_start_);
}

void ReopeningOutputFiles::Write(platform::FileHandle file, const void* bytes,
                                 std::uint32_t count) {
  if (writing_stopped_) return;
  if (!platform::WriteFile(file, bytes, count)) {
    writing_stopped_ = true;
    stopped_.Add(name_.c_str(), record_start_, true);
  }
}

void ReopeningOutputFiles::Release(platform::FileHandle file) {
  platform::CloseFile(file);
}

bool ReopeningOutputFiles::CutEnd(const char* name, std::int64_t size) {
  platform::File file(OpenToCut(name));
  if (!file.IsOpen()) return false;
  if (StoppedOutputs::Stop* stop = stopped_.Find(name)) {
    return StoppedOutputs::Cut(stop, file.Handle());
  }
  std::int64_t end = 0;
  return CutOpenFile(file.Handle(), size, &end);
}

bool KeepingOutputFiles::MakeDirectory(const char* path) {
  // One split has one output directory: make it once.
  if (made_directory_ == path) return true;
  if (platform::MakeDirectory(path) == platform::MakeDirectoryResult::Failed) {
    return false;
  }
  made_directory_ = path;
  return true;
}

KeepingOutputFiles::Entry* KeepingOutputFiles::Find(const char* name) {
  auto found = index_.find(OutputKey(name));
  return found != index_.end() ? &entries_[found->second] : nullptr;
}

KeepingOutputFiles::Entry* KeepingOutputFiles::FindFile(
    platform::FileHandle file) {
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].file == file) return &entries_[i];
  }
  return nullptr;
}

platform::FileHandle KeepingOutputFiles::Keep(const char* name,
                                              platform::FileHandle file,
                                              std::int64_t end) {
  if (count_ == kCapacity) CloseAll();
  Entry& entry = entries_[count_];
  entry.name = name;
  entry.file = file;
  entry.pending.clear();
  entry.pending_at = end;
  entry.record_starts.clear();
  entry.stopped = stopped_.Find(name) != nullptr;
  index_[OutputKey(name)] = count_;
  ++count_;
  return file;
}

platform::FileHandle KeepingOutputFiles::OpenForAppend(const char* name,
                                                       Opened* how) {
  Entry* entry = Find(name);
  if (entry == nullptr) {
    std::int64_t end = 0;
    platform::FileHandle file = OpenAtEnd(name, how, &end);
    if (file == platform::kNoFile) return file;
    Keep(name, file, end);
    entry = &entries_[count_ - 1];
  } else {
    *how = Opened::kExisting;
  }
  if (stopped_.BeginRecord(name)) {
    entry->stopped = true;
  } else {
    entry->record_starts.push_back(entry->pending_at +
                                   static_cast<std::int64_t>(
                                       entry->pending.size()));
  }
  return entry->file;
}

// The append stopped part-way: the record it stopped in is the last one
// that began at or before the end the file reached.
void KeepingOutputFiles::Stop(Entry* entry) {
  std::int64_t end = 0;
  platform::SeekFile(entry->file, 0, platform::SeekFrom::End, &end);
  std::int64_t start = entry->pending_at;
  for (std::int64_t record_start : entry->record_starts) {
    if (record_start <= end) start = record_start;
  }
  const bool last = entry->record_starts.empty() ||
                    start == entry->record_starts.back();
  stopped_.Add(entry->name.c_str(), start, last);
  entry->stopped = true;
  entry->pending = std::string();
  entry->record_starts.clear();
}

bool KeepingOutputFiles::WriteOut(Entry* entry) {
  if (entry->stopped) return false;
  if (entry->pending.empty()) return true;
  const std::uint32_t count =
      static_cast<std::uint32_t>(entry->pending.size());
  if (!platform::WriteFile(entry->file, entry->pending.data(), count)) {
    Stop(entry);
    return false;
  }
  entry->pending_at += count;
  entry->pending.clear();
  // Records before the last one are whole on disk now.
  if (entry->record_starts.size() > 1) {
    entry->record_starts.erase(entry->record_starts.begin(),
                               entry->record_starts.end() - 1);
  }
  return true;
}

void KeepingOutputFiles::Write(platform::FileHandle file, const void* bytes,
                               std::uint32_t count) {
  Entry* entry = FindFile(file);
  if (entry == nullptr) {
    platform::WriteFile(file, bytes, count);
    return;
  }
  if (entry->stopped) return;
  if (entry->pending.size() + count > kBufferSize && !WriteOut(entry)) return;
  if (count <= kBufferSize) {
    entry->pending.append(static_cast<const char*>(bytes), count);
    return;
  }
  if (!platform::WriteFile(file, bytes, count)) {
    Stop(entry);
    return;
  }
  entry->pending_at += count;
}

bool KeepingOutputFiles::CutKept(Entry* entry, std::int64_t size) {
  WriteOut(entry);
  if (StoppedOutputs::Stop* stop = stopped_.Find(entry->name.c_str())) {
    return StoppedOutputs::Cut(stop, entry->file);
  }
  std::int64_t end = 0;
  if (!CutOpenFile(entry->file, size, &end)) return false;
  entry->pending_at = end;
  entry->record_starts.clear();
  return true;
}

bool KeepingOutputFiles::CutEnd(const char* name, std::int64_t size) {
  if (Entry* entry = Find(name)) return CutKept(entry, size);
  platform::FileHandle file = OpenToCut(name);
  if (file == platform::kNoFile) return false;
  std::int64_t end = 0;
  platform::SeekFile(file, 0, platform::SeekFrom::End, &end);
  Keep(name, file, end);
  return CutKept(&entries_[count_ - 1], size);
}

void KeepingOutputFiles::CloseAll() {
  for (int i = 0; i < count_; ++i) {
    WriteOut(&entries_[i]);
    platform::CloseFile(entries_[i].file);
    entries_[i].pending = std::string();
    entries_[i].record_starts = std::vector<std::int64_t>();
  }
  count_ = 0;
  index_.clear();
}

}  // namespace trlog
