// The platform functions that reach the operating system, forwarded to the
// table of calls in use: the system's own unless a test replaced it.
#include "platform/platform.h"

namespace trlog {
namespace platform {

namespace {
const Calls* g_calls = &kSystemCalls;
}  // namespace

const Calls* ReplaceCalls(const Calls* calls) {
  const Calls* previous = g_calls;
  g_calls = calls;
  return previous;
}

FileHandle OpenFile(const char* path, const OpenOptions& options,
                    OpenError* error, bool* created) {
  return g_calls->open_file(path, options, error, created);
}

void CloseFile(FileHandle file) { g_calls->close_file(file); }

bool ReadFile(FileHandle file, void* buffer, std::uint32_t count,
              std::uint32_t* got) {
  return g_calls->read_file(file, buffer, count, got);
}

bool WriteFile(FileHandle file, const void* buffer, std::uint32_t count) {
  return g_calls->write_file(file, buffer, count);
}

bool AppendFile(FileHandle file, const void* buffer, std::uint32_t count) {
  return g_calls->append_file(file, buffer, count);
}

bool SeekFile(FileHandle file, std::int64_t offset, SeekFrom from,
              std::int64_t* position) {
  return g_calls->seek_file(file, offset, from, position);
}

bool TruncateFile(FileHandle file) { return g_calls->truncate_file(file); }

bool PathExists(const char* path) { return g_calls->path_exists(path); }

MakeDirectoryResult MakeDirectory(const char* path) {
  return g_calls->make_directory(path);
}

bool RemoveFile(const char* path) { return g_calls->remove_file(path); }

CalendarTime CurrentUtcTime() { return g_calls->current_utc_time(); }

void* Allocate(std::size_t size) { return g_calls->allocate(size); }

void Release(void* block) {
  if (block != nullptr) g_calls->release(block);
}

}  // namespace platform
}  // namespace trlog
