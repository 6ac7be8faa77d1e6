// The platform functions that reach the operating system, forwarded to the
// table of calls in use (the system's own unless a test replaced it), and
// the append, made of the table's calls.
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

bool WriteFileAt(FileHandle file, std::int64_t offset, const void* buffer,
                 std::uint32_t count) {
  return g_calls->write_file_at(file, offset, buffer, count);
}

bool AppendFile(FileHandle file, const void* buffer, std::uint32_t count) {
  // Where the file system keeps no locks the bytes are still written. A
  // short write is cut off again, so that the file only ever grows by whole
  // appends.
  const bool locked = g_calls->lock_file(file);
  std::int64_t end = 0;
  const bool at_end = g_calls->seek_file(file, 0, SeekFrom::End, &end);
  const bool written = at_end && g_calls->write_file(file, buffer, count);
  if (!written && at_end &&
      g_calls->seek_file(file, end, SeekFrom::Begin, nullptr)) {
    g_calls->truncate_file(file);
  }
  if (locked) g_calls->unlock_file(file);
  return written;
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

bool IdentifyFile(FileHandle file, FileIdentity* identity) {
  return g_calls->identify_file(file, identity);
}

bool IdentifyPath(const char* path, FileIdentity* identity) {
  return g_calls->identify_path(path, identity);
}

CalendarTime CurrentUtcTime() { return g_calls->current_utc_time(); }

void* Allocate(std::size_t size) { return g_calls->allocate(size); }

void Release(void* block) {
  if (block != nullptr) g_calls->release(block);
}

std::size_t CharacterLength(const char* text) {
  return g_calls->character_length(text);
}

void UpperCasePath(char* path) { g_calls->upper_case_path(path); }

bool IsLeadByte(unsigned char byte) { return g_calls->is_lead_byte(byte); }

}  // namespace platform
}  // namespace trlog
