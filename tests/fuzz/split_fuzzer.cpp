// Coverage-guided fuzzing of the reader and the recording entry points.
//
// The first input byte chooses what the rest becomes:
//   bit 0 clear: a recording body behind a valid header line (scrambled
//     with the key byte when bit 1 is set, so the fuzzer's plain structures
//     reach the scanner either way), or the whole file when bit 2 is set;
//   bit 0 set: a script of TrRecordData calls (tag, direction, length and
//     data taken from the input) between TrSetMonitor and TrEndMonitor.
// Every recording made is split in modes 0, 1, 2 and 3. Afterwards the
// fresh directory may hold only the recording, LogonError.txt and the
// output directory of the recording's base name: anything else means the
// library wrote where it must not.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "recording/record_format.h"
#include "trlog.h"

namespace {

std::string MakeScratch() {
  char pattern[] = "/tmp/trlog-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  return pattern;
}

std::vector<std::string> List(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

void RemoveTree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    for (const std::string& name : List(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void WriteAll(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) abort();
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

void SplitInEveryMode(const std::string& recording) {
  for (int mode = 0; mode <= 3; ++mode) {
    std::vector<char> path(recording.begin(), recording.end());
    path.push_back('\0');
    TrSplitFile(path.data(), mode);
  }
}

// Only the recording, the log and the output directory, which holds only
// files named after the base name.
void CheckNothingStrayed(const std::string& scratch, const std::string& base) {
  for (const std::string& name : List(scratch)) {
    if (name == base + ".trc" || name == "LogonError.txt") continue;
    if (name != base) abort();
    for (const std::string& output : List(scratch + "/" + base)) {
      if (output.compare(0, base.size(), base) != 0) abort();
      if (output.find('/') != std::string::npos) abort();
    }
  }
}

// Takes count bytes from the input, fewer at its end.
std::string Take(const std::uint8_t*& data, std::size_t& size,
                 std::size_t count) {
  if (count > size) count = size;
  std::string taken(reinterpret_cast<const char*>(data), count);
  data += count;
  size -= count;
  return taken;
}

void FuzzRecordedFile(const std::uint8_t* data, std::size_t size,
                      std::uint8_t control, const std::string& scratch) {
  const bool scrambled = control & 2;
  std::string body(reinterpret_cast<const char*>(data), size);
  std::string file;
  if (control & 4) {
    file = body;
  } else {
    file = std::string("TIME=2024-01-01 08:00:00|TRVERSION=fuzz|ENCRYPT=") +
           (scrambled ? "1" : "0") + "\n\n";
    if (scrambled) {
      trlog::ScrambleBuffer(&body[0], static_cast<std::int32_t>(body.size()));
    }
    file += body;
  }
  WriteAll(scratch + "/GR000000.trc", file);
  SplitInEveryMode(scratch + "/GR000000.trc");
  CheckNothingStrayed(scratch, "GR000000");
}

void FuzzRecordingCalls(const std::uint8_t* data, std::size_t size,
                        std::uint8_t control, const std::string& scratch) {
  if (TrSetMonitor(scratch.c_str(), 0, "fuzz", (control & 2) ? 1 : 0) != 0) {
    abort();
  }
  while (size > 0) {
    std::uint8_t shape = Take(data, size, 1)[0];
    std::string tag = Take(data, size, shape & 7);
    std::string direction = Take(data, size, (shape >> 3) & 3);
    tag = tag.c_str();  // the texts end at their first zero byte
    direction = direction.c_str();
    std::string length_bytes = Take(data, size, 2);
    int length = length_bytes.size() == 2
                     ? static_cast<std::int16_t>(
                           (static_cast<unsigned char>(length_bytes[0]) << 8) |
                           static_cast<unsigned char>(length_bytes[1]))
                     : 0;
    std::string payload = Take(data, size, length > 0 ? length : 0);
    int usable = length > static_cast<int>(payload.size())
                     ? static_cast<int>(payload.size())
                     : length;
    TrRecordData(tag.c_str(), direction.c_str(), payload.data(), usable);
  }
  TrEndMonitor(0);
  for (const std::string& name : List(scratch)) {
    if (name.size() != 12 || name.compare(0, 2, "GR") != 0) abort();
  }
  SplitInEveryMode(scratch + "/GR000000.trc");
  CheckNothingStrayed(scratch, "GR000000");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string scratch = MakeScratch();
  if (control & 1) {
    FuzzRecordingCalls(data + 1, size - 1, control, scratch);
  } else {
    FuzzRecordedFile(data + 1, size - 1, control, scratch);
  }
  RemoveTree(scratch);
  return 0;
}
