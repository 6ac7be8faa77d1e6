#include "split/output_files.h"

#include <cstring>
#include <new>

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

bool StoppedOutputs::BeginStoppedRecord(const char* name) {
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
    OutputStopped(name_.c_str());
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

KeepingOutputFiles::Entry* KeepingOutputFiles::FindOther(
    platform::FileHandle file) {
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].file == file) return last_ = &entries_[i];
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
  entry.pending_length = 0;
  entry.pending_at = end;
  entry.stale_end = 0;
  entry.start_count = 0;
  entry.stopped = stopped_.Find(name) != nullptr;
  index_[OutputKey(name)] = count_;
  ++count_;
  last_ = &entry;
  return file;
}

// A record begins on the output, where its buffer ends now.
void KeepingOutputFiles::BeginRecord(Entry* entry) {
  if (stopped_.BeginRecord(entry->name.c_str())) {
    entry->stopped = true;
    return;
  }
  if (entry->record_starts == nullptr) {
    entry->record_starts.reset(new (std::nothrow) std::int64_t[kStartsKept]);
  }
  if (entry->start_count == kStartsKept || entry->record_starts == nullptr) {
    if (!WriteOut(entry)) {
      // Stopped before this record: it comes after the one that stopped.
      stopped_.BeginRecord(entry->name.c_str());
      return;
    }
    if (entry->record_starts == nullptr) return;
  }
  const std::int64_t start =
      entry->pending_at + static_cast<std::int64_t>(entry->pending_length);
  // A record of no bytes begins where the next one does.
  if (entry->start_count > 0 &&
      entry->record_starts[entry->start_count - 1] == start) {
    return;
  }
  entry->record_starts[entry->start_count++] = start;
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
  last_ = entry;
  BeginRecord(entry);
  return entry->file;
}

void KeepingOutputFiles::ResumeAppend(platform::FileHandle file) {
  if (Entry* entry = FindFile(file)) BeginRecord(entry);
}

void KeepingOutputFiles::AppendKept(platform::FileHandle file,
                                    const char* head,
                                    std::uint32_t head_length,
                                    const char* data,
                                    std::uint32_t data_length,
                                    std::uint32_t tail_length) {
  Entry* entry = FindFile(file);
  if (entry == nullptr) return;
  BeginRecord(entry);
  if (entry->stopped) return;
  const std::size_t total =
      static_cast<std::size_t>(head_length) + data_length + tail_length;
  if (entry->pending == nullptr ||
      entry->pending_length + total > kBufferSize) {
    if (head_length > 0) Write(file, head, head_length);
    Write(file, data, data_length);
    if (tail_length > 0) Write(file, "\n\n", tail_length);
    return;
  }
  char* out = entry->pending.get() + entry->pending_length;
  if (head_length > 0) std::memcpy(out, head, head_length);
  std::memcpy(out + head_length, data, data_length);
  std::memcpy(out + head_length + data_length, "\n\n", tail_length);
  entry->pending_length += total;
}

// The append stopped part-way: the record it stopped in is the last one
// that began at or before the end the file reached.
void KeepingOutputFiles::Stop(Entry* entry) {
  OutputStopped(entry->name.c_str());
  std::int64_t end = 0;
  platform::SeekFile(entry->file, 0, platform::SeekFrom::End, &end);
  if (entry->stale_end > 0) {
    // Over bytes a cut left: how far the write came is not known, so none
    // of it counts, and the file ends where it began.
    if (end <= entry->stale_end) end = entry->pending_at;
    platform::SeekFile(entry->file, end, platform::SeekFrom::Begin);
    platform::TruncateFile(entry->file);
    entry->stale_end = 0;
  }
  std::int64_t start = entry->pending_at;
  for (std::size_t i = 0; i < entry->start_count; ++i) {
    if (entry->record_starts[i] <= end) start = entry->record_starts[i];
  }
  const bool last =
      entry->start_count == 0 ||
      start == entry->record_starts[entry->start_count - 1];
  stopped_.Add(entry->name.c_str(), start, last);
  entry->stopped = true;
  entry->pending_length = 0;
  entry->start_count = 0;
}

// Writes count bytes at pending_at: over the bytes a cut left first, then on
// past them, so that where a failing write stopped shows in the file's end.
bool KeepingOutputFiles::WriteAtEnd(Entry* entry, const void* bytes,
                                    std::uint32_t count) {
  if (entry->stale_end > entry->pending_at) {
    const std::int64_t stale = entry->stale_end - entry->pending_at;
    const std::uint32_t over =
        stale < count ? static_cast<std::uint32_t>(stale) : count;
    if (!platform::WriteFile(entry->file, bytes, over)) return false;
    if (over == stale) entry->stale_end = 0;
    bytes = static_cast<const char*>(bytes) + over;
    count -= over;
    if (count == 0) return true;
  }
  return platform::WriteFile(entry->file, bytes, count);
}

bool KeepingOutputFiles::WriteOut(Entry* entry) {
  if (entry->stopped) return false;
  if (entry->pending_length > 0) {
    const std::uint32_t count =
        static_cast<std::uint32_t>(entry->pending_length);
    if (!WriteAtEnd(entry, entry->pending.get(), count)) {
      Stop(entry);
      return false;
    }
    entry->pending_at += count;
    entry->pending_length = 0;
    if (entry->stale_end <= entry->pending_at) entry->stale_end = 0;
  }
  // Records before the last one are whole on disk now (without a buffer,
  // each went down as it came).
  if (entry->start_count > 1) {
    entry->record_starts[0] = entry->record_starts[entry->start_count - 1];
    entry->start_count = 1;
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
  if (entry->pending_length + count > kBufferSize && !WriteOut(entry)) return;
  if (count <= kBufferSize) {
    if (entry->pending == nullptr) {
      entry->pending.reset(new (std::nothrow) char[kBufferSize]);
    }
    if (entry->pending != nullptr) {
      std::memcpy(entry->pending.get() + entry->pending_length, bytes, count);
      entry->pending_length += count;
      return;
    }
  }
  if (!WriteAtEnd(entry, bytes, count)) {
    Stop(entry);
    return;
  }
  entry->pending_at += count;
  if (entry->stale_end <= entry->pending_at) entry->stale_end = 0;
}

bool KeepingOutputFiles::CutKept(Entry* entry, std::int64_t size) {
  WriteOut(entry);
  if (StoppedOutputs::Stop* stop = stopped_.Find(entry->name.c_str())) {
    return StoppedOutputs::Cut(stop, entry->file);
  }
  // The file holds what was written, pending_at bytes: the cut moves its
  // end back, and the bytes after it are written over by what comes next
  // or cut off when the output is let go.
  if (entry->pending_at < size) return false;
  const std::int64_t end = entry->pending_at - size;
  if (!platform::SeekFile(entry->file, end, platform::SeekFrom::Begin)) {
    return false;
  }
  if (entry->pending_at > entry->stale_end) entry->stale_end = entry->pending_at;
  entry->pending_at = end;
  entry->start_count = 0;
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
    Entry& entry = entries_[i];
    if (WriteOut(&entry) && entry.stale_end > entry.pending_at) {
      platform::SeekFile(entry.file, entry.pending_at,
                         platform::SeekFrom::Begin);
      platform::TruncateFile(entry.file);
    }
    entry.stale_end = 0;
    platform::CloseFile(entries_[i].file);
    entries_[i].file = platform::kNoFile;
    entries_[i].pending_length = 0;
    entries_[i].start_count = 0;
  }
  count_ = 0;
  last_ = nullptr;
  ++generation_;
  index_.clear();
}

}  // namespace trlog
