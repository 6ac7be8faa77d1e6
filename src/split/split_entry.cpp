// TrSplitFile: checks the recording and its header line, then splits it.
#include "split/split_entry.h"

#include <cstring>

#include "files/error_log.h"
#include "files/messages.h"
#include "files/path_derivation.h"
#include "platform/platform.h"
#include "recording/bounded_text.h"
#include "split/record_scanner.h"
#include "trlog.h"

namespace trlog {
namespace {

const char* FindBytes(const char* bytes, std::size_t count, const char* text) {
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i + length <= count; ++i) {
    if (std::memcmp(bytes + i, text, length) == 0) return bytes + i;
  }
  return nullptr;
}

}  // namespace

int FindHeaderLength(const char* bytes, std::size_t count) {
  const char* end = FindBytes(bytes, count, "\n\n");
  return end != nullptr ? static_cast<int>(end - bytes) + 2 : 0;
}

bool FindScramblingFlag(const char* bytes, std::size_t count, int* flag) {
  // The number is read within the bytes given, never past them.
  char text[kFirstBlockSize + 1];
  std::memset(text, 0, sizeof text);
  const char* key = FindBytes(bytes, count, "ENCRYPT=");
  std::size_t key_length = 8;
  if (key == nullptr) {
    key = FindBytes(bytes, count, "ENCRYPT =");
    key_length = 9;
  }
  *flag = 0;
  if (key == nullptr) return false;
  const char* number = key + key_length;
  std::size_t available = count - static_cast<std::size_t>(number - bytes);
  if (available > kFirstBlockSize) available = kFirstBlockSize;
  std::memcpy(text, number, available);
  *flag = ParseDecimal(text);
  return true;
}

}  // namespace trlog

extern "C" int TRLOG_CALL TrSplitFile(char* source_path, int split_mode) {
  using namespace trlog;
  // A path that does not fit would name another file once cut.
  char name[kPathBufferSize];
  if (source_path == nullptr ||
      !ParseFilePath(name, source_path, kSourceFile)) {
    return 0;
  }
  if (!platform::PathExists(name)) {
    WriteErrorLog(messages::kSourceMissing, source_path);
    return 0;
  }
  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.share = platform::Share::ReadWrite;
  options.disposition = platform::Disposition::OpenExisting;
  options.random_access_hint = true;
  platform::File file(platform::OpenFile(name, options));
  if (!file.IsOpen()) {
    WriteErrorLog(messages::kSourceOpenFailed, source_path);
    return 0;
  }

  char first_block[kFirstBlockSize];
  std::memset(first_block, 0, sizeof first_block);
  std::uint32_t got = 0;
  platform::ReadFile(file.Handle(), first_block, sizeof first_block, &got);

  const int header_length = FindHeaderLength(first_block, got);
  if (header_length == 0) {
    WriteErrorLog(messages::kHeaderIncomplete, source_path);
    return 0;
  }
  char header[kFirstBlockSize + 1];
  std::memset(header, 0, sizeof header);
  std::memcpy(header, first_block, static_cast<std::size_t>(header_length));

  int scrambling_flag = 0;
  if (!FindScramblingFlag(first_block, got, &scrambling_flag)) {
    WriteErrorLog(messages::kScramblingFlagMissing, source_path);
  }

  platform::UpperCasePath(source_path);
  SplitRecords(source_path, header, header_length, split_mode,
               scrambling_flag);
  return 1;
}
