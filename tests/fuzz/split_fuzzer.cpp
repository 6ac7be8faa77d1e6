// Coverage-guided fuzzing of the reader and the recording entry points,
// checking what they produce, not only that they survive.
//
// The first input byte chooses what the rest becomes:
//   bit 0 clear: a recording body behind a valid header line (scrambled
//     with the key byte when bit 1 is set, so the fuzzer's plain structures
//     reach the scanner either way), or the whole file when bit 2 is set;
//   bit 0 set: a script of TrRecordData calls between TrSetMonitor and
//     TrEndMonitor, scrambled when bit 1 is set, with a version text taken
//     from the input when bit 3 is set and a scrambling flag taken from it
//     when bit 4 is set (see FuzzRecordingCalls).
//
// Every recording made is read through trc's reader and split in modes 1,
// 0, 2 and 3, and then:
//   - every record trc reads lies in the file: its marker at its offset and
//     its data just before the last two bytes it spans;
//   - the mode-1 streams hold exactly trc's records: one file per tag and
//     direction with the header line and the data of its records in order;
//   - the same splits with the outputs kept open, as trc splits, give the
//     same results, outputs and log messages (time stamps aside);
//   - the splits leave the recording byte for byte as it was;
//   - the fresh directory holds only the recording, LogonError.txt and the
//     output directory, which holds only outputs the records name.
// For a script, every TrRecordData result equals how much the file grew
// (nothing for a negative length) and, for a single record, its head's
// length plus its length plus 2; the header line carries the version text
// as readers can read it back; when every call has a tag and direction the
// recording format can carry, the mode-1 streams also equal the data
// given, however long.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "format/record_format.h"
#include "platform/platform.h"
#include "read/recording_reader.h"
#include "split/output_files.h"
#include "split/output_writers.h"
#include "split/record_layout.h"
#include "split/split_entry.h"
#include "trlog.h"

namespace {

// The longest header line readers find the end of, "\n\n" included.
constexpr std::size_t kLongestHeaderLine = 100;
// Scripts reach data over one record's 99,999 bytes through repeated
// patterns, but no further than this, to keep each run short.
constexpr std::uint32_t kLargestScriptedLength = 250000;

const std::string kBase = "GR000000";
const std::string kRecordingName = kBase + ".trc";

// Stops the run with a finding: libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "split_fuzzer: %s\n", what);
  abort();
}

std::string MakeScratch() {
  char pattern[] = "/tmp/trlog-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  return pattern;
}

std::set<std::string> List(const std::string& directory) {
  std::set<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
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

std::string ReadAll(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  fclose(file);
  return bytes;
}

long long SizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size)
                                        : -1;
}

int Split(const std::string& recording, int mode) {
  std::vector<char> path(recording.begin(), recording.end());
  path.push_back('\0');
  return TrSplitFile(path.data(), mode);
}

// The split with the outputs kept open, as trc splits: the source only read.
int SplitKept(const std::string& recording, int mode) {
  std::vector<char> path(recording.begin(), recording.end());
  path.push_back('\0');
  trlog::KeepingOutputFiles files(trlog::platform::Access::Read);
  return trlog::SplitFile(path.data(), mode, &files, nullptr);
}

// The files of a directory: name -> bytes.
std::map<std::string, std::string> FilesIn(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const std::string& name : List(directory)) {
    files[name] = ReadAll(directory + "/" + name);
  }
  return files;
}

// The messages of an error log, without their time stamps, and with the
// directory named as from, which holds the log, named to instead.
std::vector<std::string> LogMessages(const std::string& from,
                                     const std::string& to) {
  const std::string log = ReadAll(from + "/LogonError.txt");
  std::vector<std::string> messages;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find("\r\n\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::size_t tab = log.find('\t', at);
    std::string message =
        tab < end ? log.substr(tab + 1, end - tab - 1) : "<no time stamp>";
    for (std::size_t found = 0;
         (found = message.find(from, found)) != std::string::npos;
         found += to.size()) {
      message.replace(found, from.size(), to);
    }
    messages.push_back(message);
    at = end + 4;
  }
  return messages;
}

// The same split of a copy of the recording in twin, with the outputs kept
// open, leaves the same outputs and the same log messages.
void SplitKeptAndCompare(const std::string& scratch, const std::string& twin,
                         int mode, int result) {
  if (SplitKept(twin + "/" + kRecordingName, mode) != result) {
    Fail("the kept policy's result differs from TrSplitFile's");
  }
  if (FilesIn(twin + "/" + kBase) != FilesIn(scratch + "/" + kBase)) {
    Fail("the kept policy's outputs differ from TrSplitFile's");
  }
  if (LogMessages(twin, scratch) != LogMessages(scratch, scratch)) {
    Fail("the kept policy's log differs from TrSplitFile's");
  }
}

// The name of the output of this kind for a tag and direction, without
// its directory; empty when the library cannot form it.
std::string OutputName(const std::string& recording, trlog::OutputKind kind,
                       const std::string& tag, const std::string& direction) {
  char name[trlog::kPathBufferSize];
  if (!trlog::FormatOutputName(name, kind, recording.c_str(), tag.c_str(),
                               direction.c_str())) {
    return std::string();
  }
  const char* last = std::strrchr(name, '/');
  return last != nullptr ? last + 1 : name;
}

// The recording as trc reads it.
struct Reading {
  bool opened = false;
  std::size_t header_length = 0;
  std::string header;  // the header text, which ends at a zero byte
  bool scrambled = false;
  std::vector<trc::RecordEntry> records;  // entries with a record only
  // Of them, those before the first unreadable head or length past the
  // end trc read on past: the library's split stops there.
  std::size_t split_records = 0;
};

class Collector : public trc::EntryHandler {
 public:
  Collector(std::vector<trc::RecordEntry>* records, std::size_t* split_records)
      : records_(records), split_records_(split_records) {}
  bool HandleEntry(const trc::RecordEntry& entry) override {
    if (entry.damage.skipped > 0) past_stop_ = true;
    if (!entry.has_record) return true;
    records_->push_back(entry);
    if (!past_stop_) *split_records_ = records_->size();
    // Data too long to hold is handed on in pieces while the entry is;
    // the fuzzer's inputs are small, so it gathers them.
    trc::RecordEntry& kept = records_->back();
    if (kept.data_source != nullptr) {
      kept.data.clear();
      entry.ForEachPiece([&kept](const char* bytes, std::size_t count) {
        kept.data.append(bytes, count);
        return true;
      });
      kept.data_source = nullptr;
    }
    return true;
  }

 private:
  std::vector<trc::RecordEntry>* records_;
  std::size_t* split_records_;
  bool past_stop_ = false;
};

Reading ReadWithTrc(const std::string& recording) {
  Reading reading;
  trc::Recording file;
  if (file.Open(recording) != trc::OpenResult::kOpened) return reading;
  reading.opened = true;
  reading.header_length = static_cast<std::size_t>(file.header().length);
  reading.header = file.header().text;
  reading.scrambled = file.scrambled();
  // A file that trc reads as a split's tag file begins, after its header
  // line, with a record line instead of a marker: the library's split
  // stops at that first head, so it holds no record the split takes.
  if (file.layout() == trc::Layout::kTagRecords) return reading;
  // A doubled marker read into the tag, as the split reads it.
  trc::ScanOptions options;
  options.tags_as_split = true;
  Collector collector(&reading.records, &reading.split_records);
  file.Scan(file.records_start(), options, &collector);
  return reading;
}

// Every record trc reads stands in the file where trc says: its marker at
// its offset, its data right before the two bytes that end it.
void CheckRecordsLieInTheFile(const std::string& bytes, const Reading& reading) {
  std::string plain = bytes;
  const std::size_t start = reading.header_length;
  if (reading.scrambled && plain.size() > start) {
    trlog::ScrambleCopy(&plain[start], &plain[start], plain.size() - start);
  }
  std::int64_t previous_end = static_cast<std::int64_t>(start);
  for (const trc::RecordEntry& record : reading.records) {
    if (record.offset < previous_end || record.end < record.offset) {
      Fail("records overlap or run backwards");
    }
    const std::size_t offset = static_cast<std::size_t>(record.offset);
    if (offset + 2 > plain.size() ||
        static_cast<unsigned char>(plain[offset]) != trlog::kMarkerFirst ||
        static_cast<unsigned char>(plain[offset + 1]) != trlog::kMarkerSecond) {
      Fail("a record does not begin with a marker");
    }
    // The trailer may lie past the end of the file; the data may not.
    const std::int64_t data_end = record.end - 2;
    const std::int64_t data_start =
        data_end - static_cast<std::int64_t>(record.data.size());
    if (data_start < record.offset + 2 ||
        data_end > static_cast<std::int64_t>(plain.size()) ||
        plain.compare(static_cast<std::size_t>(data_start), record.data.size(),
                      record.data) != 0) {
      Fail("a record's data is not the bytes before its trailer");
    }
    previous_end = record.end;
  }
}

// The mode-1 outputs, from a directory that held none: one per tag and
// direction, the header line and then the data of the records in order.
void CheckStreams(const std::string& scratch,
                  const std::map<std::string, std::string>& expected) {
  const std::string directory = scratch + "/" + kBase;
  const std::set<std::string> names = List(directory);
  if (names.size() != expected.size()) Fail("mode 1 made other outputs");
  for (const auto& output : expected) {
    if (names.count(output.first) == 0) Fail("a mode-1 output is missing");
    if (ReadAll(directory + "/" + output.first) != output.second) {
      Fail("a mode-1 output holds other bytes");
    }
  }
}

std::map<std::string, std::string> StreamsOf(const std::string& recording,
                                             const Reading& reading) {
  std::map<std::string, std::string> streams;
  for (std::size_t i = 0; i < reading.split_records; ++i) {
    const trc::RecordEntry& record = reading.records[i];
    const std::string name =
        OutputName(recording, trlog::OutputKind::kDirectionStream, record.tag,
                   record.direction);
    if (name.empty()) continue;
    auto inserted = streams.emplace(name, reading.header);
    inserted.first->second += record.data;
  }
  return streams;
}

// Only the recording, the log and the output directory, which holds only
// outputs the records name.
void CheckNothingStrayed(const std::string& scratch,
                         const std::string& recording, const Reading& reading) {
  std::set<std::string> allowed;
  for (const trc::RecordEntry& record : reading.records) {
    allowed.insert(OutputName(recording, trlog::OutputKind::kTagRecords,
                              record.tag, record.direction));
    allowed.insert(OutputName(recording, trlog::OutputKind::kDirectionStream,
                              record.tag, record.direction));
  }
  if (reading.scrambled && !reading.records.empty()) {
    allowed.insert(OutputName(recording, trlog::OutputKind::kDescrambledCopy,
                              "", ""));
  }
  for (const std::string& name : List(scratch)) {
    if (name == kRecordingName || name == "LogonError.txt") continue;
    if (name != kBase) Fail("a file beside the recording");
    for (const std::string& output : List(scratch + "/" + kBase)) {
      if (allowed.count(output) == 0) Fail("an output no record names");
    }
  }
}

// Splits the recording in every mode and checks the outputs against trc's
// reading of it, and against the streams given when there are any.
void SplitAndCheck(const std::string& scratch,
                   const std::map<std::string, std::string>* given) {
  const std::string recording = scratch + "/" + kRecordingName;
  const std::string before = ReadAll(recording);
  const Reading reading = ReadWithTrc(recording);
  CheckRecordsLieInTheFile(before, reading);

  // The twin directory, of a name as long, gets the kept policy's splits.
  const std::string twin = MakeScratch();
  WriteAll(twin + "/" + kRecordingName, before);

  const int result = Split(recording, 1);
  if (result != (reading.opened ? 1 : 0)) {
    Fail("TrSplitFile and trc disagree on the header line");
  }
  SplitKeptAndCompare(scratch, twin, 1, result);
  if (reading.opened) CheckStreams(scratch, StreamsOf(recording, reading));
  if (given != nullptr) CheckStreams(scratch, *given);
  for (int mode : {0, 2, 3}) {
    SplitKeptAndCompare(scratch, twin, mode, Split(recording, mode));
  }

  if (ReadAll(recording) != before) Fail("a split changed the recording");
  if (ReadAll(twin + "/" + kRecordingName) != before) {
    Fail("a kept split changed the recording");
  }
  CheckNothingStrayed(scratch, recording, reading);
  RemoveTree(twin);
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

std::uint32_t TakeNumber(const std::uint8_t*& data, std::size_t& size,
                         std::size_t bytes) {
  std::uint32_t number = 0;
  for (unsigned char byte : Take(data, size, bytes)) number = number << 8 | byte;
  return number;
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
  WriteAll(scratch + "/" + kRecordingName, file);
  SplitAndCheck(scratch, nullptr);
}

// A tag and direction the recording format carries back: a tag of at most
// 3 bytes without 'S' or 'R', and "S" or "R"; data of any length.
bool Carried(const std::string& tag, const std::string& direction,
             int length) {
  return tag.size() <= 3 && tag.find_first_of("SR") == std::string::npos &&
         (direction == "S" || direction == "R") && length >= 0;
}

// The header line TrSetMonitor writes, but for its time: the version text
// with line feeds made blanks and "ENCRYPT" made "encrypt", so that readers
// find neither the line's end nor its flag in it, and cut so that the line
// is at most 100 bytes (every byte is a character in the "C" locale).
void CheckHeaderLine(const std::string& header, std::string version,
                     int flag) {
  for (char& c : version) {
    if (c == '\n') c = ' ';
  }
  for (std::size_t at = 0; (at = version.find("ENCRYPT", at)) != std::string::npos;
       at += 7) {
    version.replace(at, 7, "encrypt");
  }
  const std::string tail = "|ENCRYPT=" + std::to_string(flag) + "\n\n";
  const std::size_t bare = 24 + std::strlen("|TRVERSION=") + tail.size();
  if (bare + version.size() > kLongestHeaderLine) {
    version.resize(kLongestHeaderLine > bare ? kLongestHeaderLine - bare : 0);
  }
  if (header.size() < 24 || header.compare(0, 5, "TIME=") != 0 ||
      header.substr(24) != "|TRVERSION=" + version + tail) {
    Fail("the header line is not the one the version text makes");
  }
}

// The length of the head of a record of length (with any minute and
// second of two digits), whether or not it fits the writer's buffer.
long long HeadLength(const std::string& tag, const std::string& direction,
                     int length) {
  return 2 + static_cast<long long>(tag.size() + direction.size()) + 1 +
         static_cast<long long>(std::to_string(length).size()) + 7;
}

// The script: [version length, version] when control bit 3 is set, [the
// scrambling flag, a signed byte] when bit 4 is set, then calls. Each call is a shape byte (bits 0-2 the tag's length, bits 3-4 the
// direction's, bit 5 a three-byte unsigned length instead of two bytes
// signed, bit 6 data made by repeating a pattern of up to 16 bytes), the
// tag, the direction, the length and the data.
void FuzzRecordingCalls(const std::uint8_t* data, std::size_t size,
                        std::uint8_t control, const std::string& scratch) {
  std::string version = "fuzz";
  if (control & 8) {
    version = Take(data, size, TakeNumber(data, size, 1));
    version = version.c_str();  // the text ends at its first zero byte
  }
  int flag = (control & 2) ? 1 : 0;
  if (control & 16) {
    flag = static_cast<std::int8_t>(TakeNumber(data, size, 1));
  }
  if (TrSetMonitor(scratch.c_str(), 0, version.c_str(), flag) != 0) {
    Fail("TrSetMonitor opened no recording file");
  }
  const std::string recording = scratch + "/" + kRecordingName;
  const std::string recording_header = ReadAll(recording);
  CheckHeaderLine(recording_header, version, flag);
  bool carried = true;
  std::map<std::string, std::string> streams;
  while (size > 0) {
    const std::uint8_t shape = Take(data, size, 1)[0];
    std::string tag = Take(data, size, shape & 7);
    std::string direction = Take(data, size, (shape >> 3) & 3);
    tag = tag.c_str();  // the texts end at their first zero byte
    direction = direction.c_str();
    int length = 0;
    if (shape & 0x20) {
      length = static_cast<int>(TakeNumber(data, size, 3) %
                                (kLargestScriptedLength + 1));
    } else {
      length = static_cast<std::int16_t>(TakeNumber(data, size, 2));
    }
    std::string payload;
    if (length > 0 && (shape & 0x40)) {
      const std::string pattern =
          Take(data, size, 1 + (length - 1) % 16);
      while (payload.size() < static_cast<std::size_t>(length) &&
             !pattern.empty()) {
        payload += pattern;
      }
      payload.resize(pattern.empty() ? 0 : static_cast<std::size_t>(length));
    } else {
      payload = Take(data, size, length > 0 ? length : 0);
    }
    const int usable = length > static_cast<int>(payload.size())
                           ? static_cast<int>(payload.size())
                           : length;

    const long long before = SizeOf(recording);
    const int result =
        TrRecordData(tag.c_str(), direction.c_str(), payload.data(), usable);
    const long long grown = SizeOf(recording) - before;
    // A negative length writes nothing but counts in the result.
    if (grown != (usable < 0 ? 0 : static_cast<long long>(result))) {
      Fail("TrRecordData's result is not how much the file grew");
    }
    if (usable <= static_cast<int>(trlog::kLargestRecordData) &&
        result != static_cast<int>(HeadLength(tag, direction, usable) +
                                   usable + 2)) {
      Fail("TrRecordData's result is not its record's head, length and 2");
    }

    if (!Carried(tag, direction, usable)) carried = false;
    const std::string name = OutputName(
        recording, trlog::OutputKind::kDirectionStream, tag, direction);
    if (name.empty()) carried = false;
    auto inserted = streams.emplace(name, recording_header);
    inserted.first->second.append(payload.data(),
                                  static_cast<std::size_t>(usable > 0 ? usable : 0));
  }
  TrEndMonitor(0);
  for (const std::string& name : List(scratch)) {
    if (name != kRecordingName) Fail("recording made another file");
  }
  SplitAndCheck(scratch, carried ? &streams : nullptr);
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
