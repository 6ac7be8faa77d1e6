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

platform::FileHandle OpenAtEnd(const char* name, bool* created) {
  platform::File file(platform::OpenFile(
      name, OutputOptions(platform::Disposition::OpenAlways), nullptr,
      created));
  if (file.IsOpen()) {
    platform::SeekFile(file.Handle(), 0, platform::SeekFrom::End);
  }
  return file.Release();
}

// Cuts size bytes off the end of an open file, unless it is shorter. The
// position is left at the new end.
bool CutOpenFile(platform::FileHandle file, std::int64_t size) {
  std::int64_t length = 0;
  if (!platform::SeekFile(file, 0, platform::SeekFrom::End, &length) ||
      length < size) {
    return false;
  }
  platform::SeekFile(file, -size, platform::SeekFrom::End);
  platform::TruncateFile(file);
  return true;
}

}  // namespace

std::string OutputKey(const char* name) {
  std::string key = name;
  platform::UpperCasePath(&key[0]);
  return key;
}

bool ReopeningOutputFiles::MakeDirectory(const char* path) {
  return platform::MakeDirectory(path) !=
         platform::MakeDirectoryResult::Failed;
}

platform::FileHandle ReopeningOutputFiles::OpenForAppend(const char* name,
                                                         bool* created) {
  return OpenAtEnd(name, created);
}

void ReopeningOutputFiles::Write(platform::FileHandle file, const void* bytes,
                                 std::uint32_t count) {
  platform::WriteFile(file, bytes, count);
}

void ReopeningOutputFiles::Release(platform::FileHandle file) {
  platform::CloseFile(file);
}

bool ReopeningOutputFiles::CutEnd(const char* name, std::int64_t size) {
  platform::File file(platform::OpenFile(
      name, OutputOptions(platform::Disposition::OpenExisting)));
  return file.IsOpen() && CutOpenFile(file.Handle(), size);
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

platform::FileHandle KeepingOutputFiles::Keep(const char* name,
                                              platform::FileHandle file) {
  if (count_ == kCapacity) CloseAll();
  entries_[count_].name = name;
  entries_[count_].file = file;
  index_[OutputKey(name)] = count_;
  ++count_;
  return file;
}

platform::FileHandle KeepingOutputFiles::OpenForAppend(const char* name,
                                                       bool* created) {
  if (Entry* entry = Find(name)) {
    *created = false;
    return entry->file;
  }
  platform::FileHandle file = OpenAtEnd(name, created);
  return file == platform::kNoFile ? file : Keep(name, file);
}

void KeepingOutputFiles::WriteOut(Entry* entry) {
  if (entry->pending.empty()) return;
  platform::WriteFile(entry->file, entry->pending.data(),
                      static_cast<std::uint32_t>(entry->pending.size()));
  entry->pending.clear();
}

void KeepingOutputFiles::Write(platform::FileHandle file, const void* bytes,
                               std::uint32_t count) {
  for (int i = 0; i < count_; ++i) {
    Entry& entry = entries_[i];
    if (entry.file != file) continue;
    if (entry.pending.size() + count > kBufferSize) WriteOut(&entry);
    if (count > kBufferSize) {
      platform::WriteFile(file, bytes, count);
    } else {
      entry.pending.append(static_cast<const char*>(bytes), count);
    }
    return;
  }
  platform::WriteFile(file, bytes, count);
}

bool KeepingOutputFiles::CutEnd(const char* name, std::int64_t size) {
  if (Entry* entry = Find(name)) {
    WriteOut(entry);
    return CutOpenFile(entry->file, size);
  }
  platform::FileHandle file = platform::OpenFile(
      name, OutputOptions(platform::Disposition::OpenExisting));
  if (file == platform::kNoFile) return false;
  Keep(name, file);
  return CutOpenFile(file, size);
}

void KeepingOutputFiles::CloseAll() {
  for (int i = 0; i < count_; ++i) {
    WriteOut(&entries_[i]);
    platform::CloseFile(entries_[i].file);
    entries_[i].pending = std::string();
  }
  count_ = 0;
  index_.clear();
}

}  // namespace trlog
