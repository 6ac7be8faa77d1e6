// TrSetMonitor, TrInitMonitor, TrEndMonitor and the choice of the recording
// file they open.
#include <cstring>

#include "base/calendar.h"
#include "format/header_line.h"
#include "format/record_format.h"
#include "recording/file_names.h"
#include "recording/recording_state.h"
#include "trlog.h"

namespace trlog {
namespace recording {

namespace {

constexpr int kRecordingNumbers = 1000;
constexpr int kPartsPerRing = 4;

// A part file is present unless opening it fails because it or its
// directory does not exist; a file held open by another handle, or one we
// may not read, is present too, so nothing is ever written over it.
bool IsPartPresent(const char* directory, int number, int part) {
  char name[kPathBufferSize];
  if (!FormatRecordingFileName(name, directory, number, part)) return false;
  platform::OpenOptions options;
  options.access = platform::Access::Read;
  options.share = platform::Share::None;
  options.disposition = platform::Disposition::OpenExisting;
  platform::OpenError error = platform::OpenError::None;
  platform::File file(platform::OpenFile(name, options, &error));
  return file.IsOpen() || error != platform::OpenError::NotFound;
}

int ChooseRecordingNumber(const char* directory) {
  for (int number = 0; number < kRecordingNumbers; ++number) {
    if (!IsPartPresent(directory, number, 0) &&
        !IsPartPresent(directory, number, 1)) {
      return number;
    }
  }
  return 0;
}

}  // namespace

platform::FileHandle OpenRecordFile(const char* directory) {
  // A directory too long for complete file names would make cut names that
  // point at other files: open nothing.
  char name[kPathBufferSize];
  if (!FormatRecordingFileName(name, directory, 0, 0)) return platform::kNoFile;

  if (g_state.recording_number < 0) {
    g_state.recording_number = ChooseRecordingNumber(directory);
  }
  const int number = g_state.recording_number;

  int part = 0;
  while (part < kPartsPerRing && IsPartPresent(directory, number, part)) ++part;
  if (part == kPartsPerRing) return platform::kNoFile;

  platform::MakeDirectory(directory);

  FormatRecordingFileName(name, directory, number, part);
  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.share = platform::Share::ReadWrite;
  // Create-new: a header line never lands on existing data.
  options.disposition = platform::Disposition::CreateNew;
  // Another instance's ring must not delete the part while it records.
  options.keep_from_removal = true;
  platform::File file(platform::OpenFile(name, options));
  if (!file.IsOpen()) return platform::kNoFile;

  char next[kPathBufferSize];
  FormatRecordingFileName(next, directory, number, (part + 1) % kPartsPerRing);
  platform::RemoveFile(next);

  char header[kPathBufferSize];
  int length = FormatHeaderLine(header, ShiftToUtc8(platform::CurrentUtcTime()),
                                g_state.version, g_state.scrambling_flag,
                                platform::CharacterLength);
  platform::WriteFile(file.Handle(), header, static_cast<std::uint32_t>(length));
  return file.Release();
}

}  // namespace recording
}  // namespace trlog

using trlog::recording::g_state;

extern "C" int TRLOG_CALL TrSetMonitor(const char* directory, int,
                                       const char* version,
                                       int scrambling_flag) {
  // The host should not call this while recording; closing the open file
  // first keeps it from being opened twice.
  trlog::recording::CloseRecordingFile();

  std::memset(g_state.directory, 0, sizeof g_state.directory);
  std::memset(g_state.version, 0, sizeof g_state.version);
  g_state.scrambling_flag = scrambling_flag;
  trlog::CopyBounded(g_state.version, sizeof g_state.version,
                     version != nullptr ? version : trlog::kDefaultVersion);
  if (directory != nullptr) {
    trlog::CopyBounded(g_state.directory, sizeof g_state.directory, directory);
  } else if (!trlog::FormatDefaultDirectory(g_state.directory)) {
    // A cut default would name another directory: record nowhere.
    std::memset(g_state.directory, 0, sizeof g_state.directory);
    return 1;
  }

  g_state.file = trlog::recording::OpenRecordFile(g_state.directory);
  return g_state.file == trlog::platform::kNoFile ? 1 : 0;
}

extern "C" int TRLOG_CALL TrInitMonitor(int) {
  std::memset(g_state.directory, 0, sizeof g_state.directory);
  trlog::recording::CloseRecordingFile();
  return 0;
}

extern "C" int TRLOG_CALL TrEndMonitor(int) {
  trlog::recording::CloseRecordingFile();
  g_state.recording_number = trlog::recording::kNoRecordingNumber;
  return 0;
}
