// Measures the library against the operating system's floor in one run:
// TrRecordData against the three raw writes of the same record, TrSplitFile
// against the per-record open/append/close pattern it cannot avoid and
// against a plain copy of the recording, the split that keeps its outputs
// open against TrSplitFile, and (when given) the trc tool against the copy.
// Every figure is the median of at least five in-process runs; the floors
// run interleaved with the library, in an order that changes from run to
// run, so that both see the same machine, and each ratio comes with the
// spread of the ratios of single runs. Outputs that differ between the
// library, its floor and the fast split fail the run. With trc, also how
// `trc split -j N` of 16 recordings scales with N.
//
//   trlog_bench [--size-mib N] [--small-size-mib N] [--reps N]
//               [--small-reps N] [--batches N] [--dir DIR] [--trc PATH]
//               [--label TEXT] [--only record|split|trc|parallel]
//
// Under Wine every open is a round trip to the server (100 us and more), so
// a smaller small-record recording (--small-size-mib) keeps the run short.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "split/reading.h"
#include "trlog.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#define BENCH_GETPID _getpid
#else
#include <sys/wait.h>
#include <unistd.h>
#define BENCH_GETPID getpid
#endif

namespace {

namespace fs = std::filesystem;
namespace rd = trlog::reading;
using Clock = std::chrono::steady_clock;

// ---- Options and output -----------------------------------------------------

// Every case runs at least this often; its figure is the median.
constexpr int kLeastRuns = 5;

struct Options {
  double size_mib = 64;        // each split recording
  double small_size_mib = -1;  // the small-record recording; -1: size_mib
  int reps = kLeastRuns;       // runs of each whole-file case
  int small_reps = -1;         // runs of each small-record case; -1: reps
  int batches = 15;            // timed batches of each TrRecordData case
  std::string dir;
  std::string trc;
  std::string label;
  std::string only;
  double target_mib = 64;  // each recording of the targets' small records
  int target_reps = -1;    // runs of each target case; -1: reps
  std::vector<int> tag_counts = {16, 33, 1000, 10000, 50000, 70000};
  std::string real;  // a recording of real terminal output
  // A recording for the plain splitter alone, split once (over the first
  // of tag_counts' tags), for timing it as a program of its own.
  std::string plain_split;
  bool plain_streams = false;  // the plain splitter alone, in stream mode
};

struct Row {
  std::string name, library, floor, ratio, spread, note;
};
std::vector<Row> g_rows;
// The cases whose outputs differed, each with what differed.
std::vector<std::string> g_mismatches;

// MinGW's C++ library uses its own C99 printf (__USE_MINGW_ANSI_STDIO), not
// msvcrt's, so the formats are checked as GNU ones there too.
std::string Format(const char* format, ...)
    __attribute__((format(gnu_printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Measured first, so that a long command line is never cut.
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}

void Progress(const std::string& text) {
  std::fprintf(stderr, "[bench] %s\n", text.c_str());
  std::fflush(stderr);
}

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "trlog_bench: %s\n", text.c_str());
  std::exit(1);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of the ratios of single runs, and their lowest and highest.
struct Ratio {
  double median, low, high;
};

Ratio RatioOf(const std::vector<double>& numerators,
              const std::vector<double>& denominators) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < numerators.size() && i < denominators.size();
       ++i) {
    ratios.push_back(numerators[i] / denominators[i]);
  }
  if (ratios.empty()) return Ratio{0, 0, 0};
  return Ratio{Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
               *std::max_element(ratios.begin(), ratios.end())};
}

std::string SpreadOf(const Ratio& ratio, const char* format) {
  return Format(format, ratio.low) + " - " + Format(format, ratio.high);
}

void Mismatch(const std::string& text) {
  g_mismatches.push_back(text);
  Progress("outputs differ: " + text);
}

template <typename F>
double TimeSeconds(F&& body) {
  const Clock::time_point start = Clock::now();
  body();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Throughput(double mib, double seconds) {
  const double rate = mib / seconds;
  return Format(rate < 10 ? "%.2f MiB/s" : "%.0f MiB/s", rate);
}

std::string Milliseconds(double seconds) {
  return Format(seconds < 0.1 ? "%.2f ms" : "%.0f ms", seconds * 1e3);
}

// ---- Files --------------------------------------------------------------------

std::string Join(const std::string& directory, const std::string& name) {
  return directory + rd::PathSeparator() + name;
}

// A file of the floors, unbuffered: each write is one write of the system.
class RawFile {
 public:
  // mode as fopen takes it; "r+b" of a missing file creates it when create.
  RawFile(const std::string& path, const char* mode, bool create = false,
          bool* created = nullptr) {
    file_ = std::fopen(path.c_str(), mode);
    if (file_ == nullptr && create) {
      file_ = std::fopen(path.c_str(), "w+b");
      if (created != nullptr) *created = file_ != nullptr;
    }
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  ~RawFile() { Reset(); }
  bool IsOpen() const { return file_ != nullptr; }
  bool Write(const void* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file_) == count;
  }
  std::size_t Read(void* bytes, std::size_t count) {
    return std::fread(bytes, 1, count, file_);
  }
  std::int64_t SeekEnd() {
    std::fseek(file_, 0, SEEK_END);
    return static_cast<std::int64_t>(std::ftell(file_));
  }
  void Reset() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::FILE* file_ = nullptr;
};

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

void MakeDirectoryOrFail(const std::string& path) {
  std::error_code error;
  fs::create_directory(fs::path(path), error);
  if (error || !fs::is_directory(fs::path(path), error)) {
    Fail("cannot make the directory " + path);
  }
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(fs::path(path), ignored);
}

std::uintmax_t TreeSize(const std::string& path) {
  std::error_code error;
  std::uintmax_t total = 0;
  for (fs::recursive_directory_iterator it(fs::path(path), error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) total += it->file_size(error);
  }
  return total;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  RemoveFile(path);
  RawFile file(path, "wb");
  if (!file.IsOpen()) Fail("cannot create " + path);
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
    const std::size_t piece = std::min(kPiece, bytes.size() - done);
    if (!file.Write(bytes.data() + done, piece)) {
      Fail("cannot write " + path);
    }
  }
}

// The copy floor: the file read and written through a 64 KiB buffer.
void CopyFile(const std::string& from, const std::string& to) {
  RawFile source(from, "rb");
  RawFile target(to, "wb");
  if (!source.IsOpen() || !target.IsOpen()) Fail("cannot copy " + from);
  // Each copy its own buffer: copies run on several threads at once.
  std::vector<char> buffer(64 * 1024);
  std::size_t got = 0;
  while ((got = source.Read(buffer.data(), buffer.size())) > 0) {
    target.Write(buffer.data(), got);
  }
}

// ---- TrRecordData against its three raw writes --------------------------------

void BenchRecordData(const Options& options, const std::string& scratch) {
  const int sizes[] = {16, 1024, 16 * 1024};
  std::vector<char> data(16 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>('a' + i % 26);
  }
  for (int scrambled = 0; scrambled <= 1; ++scrambled) {
    for (int size : sizes) {
      const std::string directory =
          Join(scratch, Format("REC%d_%d", size, scrambled));
      MakeDirectoryOrFail(directory);
      if (TrSetMonitor(directory.c_str(), 0, "bench", scrambled) != 0) {
        Fail("TrSetMonitor failed in " + directory);
      }
      // The floor: a file opened as the recording file is, and a record of
      // the same head, data and trailer lengths written in three writes.
      const std::string floor_path = Join(directory, "FLOOR.BIN");
      RawFile floor(floor_path, "w+b");
      if (!floor.IsOpen()) Fail("cannot create " + floor_path);
      const std::string head = Format("\xFE\xFF" "1S-%d-00:00\n", size);
      const char trailer[2] = {'\n', '\n'};

      // Enough records per batch to time well, few enough bytes per case.
      const long budget = 96L * 1024 * 1024 / options.batches;
      const long count =
          std::max(200L, std::min(20000L, budget / (size + 16)));
      auto library = [&] {
        for (long i = 0; i < count; ++i) {
          TrRecordData("1", "S", data.data(), size);
        }
      };
      auto raw = [&] {
        for (long i = 0; i < count; ++i) {
          floor.Write(head.data(), head.size());
          floor.Write(data.data(), static_cast<std::size_t>(size));
          floor.Write(trailer, 2);
        }
      };
      // The record's work besides its writes, alone: the clock, the head,
      // and for a scrambled record the scrambled copy of its data.
      std::vector<char> copy(data.size());
      auto work = [&] {
        for (long i = 0; i < count; ++i) {
          const rd::CalendarTime now = rd::CurrentUtcTime();
          char formatted[rd::kPathBufferSize];
          const int length =
              std::snprintf(formatted, sizeof formatted, "\xFE\xFF" "1S-%d-%02d:%02d\n",
                            size, now.minute, now.second);
          if (scrambled) {
            for (int j = 0; j < length; ++j) formatted[j] ^= rd::kKeyByte;
            for (int j = 0; j < size; ++j) {
              copy[j] = static_cast<char>(data[j] ^ rd::kKeyByte);
            }
          }
        }
      };
      library();  // warm-up
      raw();
      std::vector<double> library_times, floor_times, work_times;
      for (int b = 0; b < options.batches; ++b) {
        // Alternate which goes first, so neither always follows the other.
        if (b % 2) floor_times.push_back(TimeSeconds(raw) / count);
        library_times.push_back(TimeSeconds(library) / count);
        if (!(b % 2)) floor_times.push_back(TimeSeconds(raw) / count);
        work_times.push_back(TimeSeconds(work) / count);
      }
      // Both files got the same records: heads of the same length, the
      // same data and trailers, after the recording's header line.
      const std::int64_t floor_size = floor.SeekEnd();
      TrEndMonitor(0);
      floor.Reset();
      const std::string recording_path = Join(directory, "GR000000.trc");
      const std::uintmax_t recording_size =
          fs::file_size(fs::path(recording_path));
      const std::uintmax_t header_size =
          std::strlen("TIME=2024-05-06 07:08:09|TRVERSION=bench|ENCRYPT=0\n\n");
      if (recording_size != header_size + static_cast<std::uintmax_t>(floor_size)) {
        Mismatch(Format("TrRecordData %d B%s: %ju record bytes, the floor %jd",
                        size, scrambled ? ", scrambled" : "",
                        recording_size - header_size,
                        static_cast<intmax_t>(floor_size)));
      }
      RemoveTree(directory);

      const double lib = Median(library_times), low = Median(floor_times);
      const Ratio ratio = RatioOf(library_times, floor_times);
      const std::string size_text =
          size >= 1024 ? Format("%d KiB", size / 1024) : Format("%d B", size);
      g_rows.push_back(
          {Format("TrRecordData %s%s", size_text.c_str(),
                  scrambled ? ", scrambled" : ""),
           Format("%.2f us", lib * 1e6), Format("%.2f us", low * 1e6),
           Format("%.2fx", ratio.median), SpreadOf(ratio, "%.2fx"),
           Format("floor: 3 raw writes; median of %d batches of %ld; the "
                  "work besides the writes (clock, head%s) alone: %.2f us",
                  options.batches, count, scrambled ? ", scrambling" : "",
                  Median(work_times) * 1e6)});
      Progress(g_rows.back().name + ": " + g_rows.back().ratio);
    }
  }
}

// ---- Recordings to split ------------------------------------------------------

constexpr int kTagCount = 4;
const char* const kTags[kTagCount] = {"1", "2", "3", "4"};
const char* const kDirections[2] = {"S", "R"};

struct SourceRecord {
  int tag;        // index into kTags
  int direction;  // index into kDirections
  std::uint32_t length;    // real data length
  std::uint32_t declared;  // the length text; differs when damaged
};

struct Recording {
  std::string name;  // for the table
  std::vector<SourceRecord> records;
  std::string header_plain, header_scrambled;
  std::string plain, scrambled;  // the whole files
  std::uint32_t damaged = 0;
};

int Digits(std::uint32_t value) {
  int digits = 1;
  while (value >= 10) value /= 10, ++digits;
  return digits;
}

// Records of tags 1 to 4 and both directions with printable data (never a
// marker), every 100th from the 50th on with a length text one too short,
// which the split repairs.
Recording MakeRecording(const std::string& name, std::uint32_t base_length,
                        std::uint32_t spread, double size_mib, bool damaged) {
  Recording recording;
  recording.name = name;
  recording.header_plain =
      "TIME=2024-05-06 07:08:09|TRVERSION=bench|ENCRYPT=0\n\n";
  recording.header_scrambled =
      "TIME=2024-05-06 07:08:09|TRVERSION=bench|ENCRYPT=1\n\n";
  const std::size_t target = static_cast<std::size_t>(size_mib * 1024 * 1024);
  std::string body;
  body.reserve(target + 8192);
  std::string data;
  for (long i = 0; body.size() < target; ++i) {
    SourceRecord record;
    record.tag = static_cast<int>(i % kTagCount);
    record.direction = static_cast<int>((i / kTagCount) % 2);
    record.length =
        base_length + static_cast<std::uint32_t>(i % (2 * spread + 1)) - spread;
    record.declared = record.length;
    if (damaged && i % 100 == 50) {
      record.declared = record.length - 1;
      ++recording.damaged;
    }
    recording.records.push_back(record);
    body += Format("\xFE\xFF%s%s-%u-%02ld:%02ld\n", kTags[record.tag],
                   kDirections[record.direction], record.declared,
                   (i / 60) % 60, i % 60);
    data.resize(record.length);
    for (std::uint32_t j = 0; j < record.length; ++j) {
      data[j] = static_cast<char>(' ' + (i + j) % 95);
    }
    body += data;
    body += "\n\n";
  }
  recording.plain = recording.header_plain + body;
  for (char& c : body) c = static_cast<char>(c ^ rd::kKeyByte);
  recording.scrambled = recording.header_scrambled + body;
  return recording;
}

// ---- The per-record floor -----------------------------------------------------

// The split's own pattern done with the platform calls alone: for every
// record its output opened or created (header on creation), moved to the
// end, the record's bytes written in as many writes as the split uses,
// closed. A repaired record is written, cut off again (open, move, truncate,
// close), logged and written with its real length, as the split does; the
// end of the recording is logged once.
class PerRecordFloor {
 public:
  PerRecordFloor(const std::string& directory, int mode,
                 const std::string& header)
      : directory_(directory), mode_(mode), header_(header),
        log_(directory + "LOG.TXT") {
    for (int tag = 0; tag < kTagCount; ++tag) {
      for (int direction = 0; direction < 2; ++direction) {
        std::string name;
        if (mode == 0) name = Format("F_%s.trc", kTags[tag]);
        if (mode == 1) {
          name = Format("F_%s_%s.trc", kTags[tag], kDirections[direction]);
        }
        if (mode == 2) name = "F.trc";
        names_[tag][direction] = Join(directory, name);
      }
    }
    data_.assign(128 * 1024, 'x');
  }

  void Run(const std::vector<SourceRecord>& records) {
    for (const SourceRecord& record : records) {
      Append(record, record.declared);
      if (record.declared != record.length) {
        Cut(record);
        Append(record, record.length);
        Log();
      }
    }
    Log();
  }

 private:
  std::uint32_t HeadLength(const SourceRecord& record,
                           std::uint32_t length) const {
    if (mode_ == 0) return 9 + Digits(length);  // "S-40-00:00\n"
    if (mode_ == 2) {
      return 11 + static_cast<std::uint32_t>(std::strlen(kTags[record.tag])) +
             Digits(length);  // "\xFE\xFF" "1S-40-00:00\n"
    }
    return 0;
  }

  void Append(const SourceRecord& record, std::uint32_t length) {
    bool created = false;
    const std::string& name = names_[record.tag][record.direction];
    RawFile file(name, "r+b", /*create=*/true, &created);
    if (!file.IsOpen()) Fail("cannot open " + name);
    file.SeekEnd();
    if (created) file.Write(header_.data(), header_.size());
    const std::uint32_t head = HeadLength(record, length);
    if (head > 0) file.Write(data_.data(), head);
    file.Write(data_.data(), length);
    if (mode_ != 1) file.Write("\n\n", 2);
  }

  void Cut(const SourceRecord& record) {
    const std::int64_t size =
        HeadLength(record, record.declared) + record.declared +
        (mode_ != 1 ? 2 : 0);
    const std::string& name = names_[record.tag][record.direction];
    std::error_code error;
    const std::uintmax_t length = fs::file_size(fs::path(name), error);
    if (!error && length >= static_cast<std::uintmax_t>(size)) {
      fs::resize_file(fs::path(name), length - size, error);
    }
  }

  void Log() {
    RawFile file(log_, "r+b", /*create=*/true);
    file.SeekEnd();
    static const char kEntry[] = "05/06 07:08:09\t";
    file.Write(kEntry, sizeof kEntry - 1);
    file.Write(data_.data(), 40);
    file.Write("\r\n\r\n", 4);
  }

  std::string directory_;
  int mode_;
  std::string header_;
  std::string log_;
  std::string names_[kTagCount][2];
  std::string data_;
};

// ---- TrSplitFile against its floors, and the split that keeps its files ------

std::string StripExtension(const std::string& path) {
  return path.substr(0, path.rfind('.'));
}

// Every file below directory by its name relative to it, with its bytes.
void CollectTree(const fs::path& directory, const fs::path& at,
                 std::vector<std::pair<std::string, std::string>>* files) {
  std::error_code error;
  for (fs::directory_iterator it(at, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_directory(error)) {
      CollectTree(directory, it->path(), files);
      continue;
    }
    std::string bytes;
    RawFile file(it->path().string(), "rb");
    std::vector<char> buffer(64 * 1024);
    std::size_t got = 0;
    while (file.IsOpen() &&
           (got = file.Read(buffer.data(), buffer.size())) > 0) {
      bytes.append(buffer.data(), got);
    }
    files->emplace_back(fs::relative(it->path(), directory).string(),
                        std::move(bytes));
  }
}

std::vector<std::pair<std::string, std::string>> TreeOf(
    const std::string& directory) {
  std::vector<std::pair<std::string, std::string>> files;
  CollectTree(fs::path(directory), fs::path(directory), &files);
  std::sort(files.begin(), files.end());
  return files;
}

void BenchSplitOf(const std::string& scratch, const Recording& recording,
                  const char* code, int reps) {
  const std::string plain_path = Join(scratch, std::string(code) + ".TRC");
  const std::string scrambled_path =
      Join(scratch, std::string(code) + "X.TRC");
  WriteWholeFile(plain_path, recording.plain);
  WriteWholeFile(scrambled_path, recording.scrambled);
  const std::string log_path = Join(scratch, "LogonError.txt");
  const std::string copy_path = Join(scratch, "COPY.BIN");
  const std::string floor_directory = Join(scratch, "FLOOR");
  const double mib = recording.plain.size() / (1024.0 * 1024.0);
  const std::size_t count = recording.records.size();

  for (int mode = 0; mode <= 2; ++mode) {
    const std::string& source = mode == 2 ? scrambled_path : plain_path;
    const std::string outputs = StripExtension(source);
    const std::string name =
        Format("TrSplitFile mode %d, %s%s", mode, recording.name.c_str(),
               mode == 2 ? ", scrambled" : "");
    std::vector<double> split_times, floor_times, fast_times, cp_times;
    std::uintmax_t floor_bytes = 0;
    std::vector<std::pair<std::string, std::string>> split_tree, fast_tree;
    char path[rd::kPathBufferSize];
    int result = 0;

    auto split_once = [&] {
      std::snprintf(path, sizeof path, "%s", source.c_str());
      split_times.push_back(
          TimeSeconds([&] { result = TrSplitFile(path, mode); }));
      if (result != 1) Fail("TrSplitFile failed on " + source);
      if (split_tree.empty()) split_tree = TreeOf(outputs);
      RemoveTree(outputs);
      RemoveFile(log_path);
    };
    auto floor_once = [&] {
      MakeDirectoryOrFail(floor_directory);
      // The copy's header reads ENCRYPT=0: the plain header's length.
      PerRecordFloor floor(floor_directory, mode, recording.header_plain);
      floor_times.push_back(TimeSeconds([&] { floor.Run(recording.records); }));
      floor_bytes = TreeSize(floor_directory);
      RemoveTree(floor_directory);
      RemoveFile(floor_directory + "LOG.TXT");
    };
    auto fast_once = [&] {
      std::snprintf(path, sizeof path, "%s", source.c_str());
      fast_times.push_back(TimeSeconds([&] {
        rd::KeptSplit split;
        rd::SplitPlaces places;
        result = rd::FindSplitPlaces(path, nullptr, &places)
                     ? split.Split(path, places, mode, -1, nullptr)
                     : 0;
      }));
      if (result != 1) Fail("the fast split failed on " + source);
      if (fast_tree.empty()) fast_tree = TreeOf(outputs);
      RemoveTree(outputs);
      RemoveFile(log_path);
    };
    auto cp_once = [&] {
      cp_times.push_back(TimeSeconds([&] { CopyFile(source, copy_path); }));
      RemoveFile(copy_path);
    };
    // Each run in another order of the three, so that none always comes
    // first or follows another; the copy goes between.
    const std::function<void()> parts[3] = {split_once, floor_once, fast_once};
    static const int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                      {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (int r = 0; r < reps; ++r) {
      const int* order = kOrders[r % 6];
      parts[order[0]]();
      parts[order[1]]();
      cp_once();
      parts[order[2]]();
    }

    // The fast split writes what the library writes, byte for byte; the
    // floor writes as many bytes.
    std::uintmax_t split_bytes = 0;
    for (const auto& file : split_tree) split_bytes += file.second.size();
    if (split_tree != fast_tree) {
      Mismatch(Format("%s: the fast split's outputs are not the library's",
                      name.c_str()));
    }
    if (split_bytes != floor_bytes) {
      Mismatch(Format("%s: %ju output bytes, the floor %ju", name.c_str(),
                      split_bytes, floor_bytes));
    }

    const double split = Median(split_times), low = Median(floor_times),
                 fast = Median(fast_times), cp = Median(cp_times);
    const Ratio to_floor = RatioOf(split_times, floor_times);
    const Ratio to_cp = RatioOf(split_times, cp_times);
    const Ratio to_fast = RatioOf(split_times, fast_times);
    g_rows.push_back(
        {name + " / per-record floor",
         Format("%.2f us/record", split / count * 1e6),
         Format("%.2f us/record", low / count * 1e6),
         Format("%.2fx", to_floor.median), SpreadOf(to_floor, "%.2fx"),
         Format("%lu records, %u repaired, %.1f MiB; %s vs %s; median of %d "
                "runs",
                static_cast<unsigned long>(count), recording.damaged, mib,
                Milliseconds(split).c_str(), Milliseconds(low).c_str(),
                reps)});
    Progress(g_rows.back().name + ": " + g_rows.back().ratio + " (" +
             g_rows.back().spread + ")");
    g_rows.push_back({name + " / cp", Throughput(mib, split),
                      Throughput(mib, cp), Format("%.1fx", to_cp.median),
                      SpreadOf(to_cp, "%.1fx"),
                      "ratio of times; cp: read and write through 64 KiB"});
    g_rows.push_back(
        {Format("fast split mode %d, %s%s / TrSplitFile", mode,
                recording.name.c_str(), mode == 2 ? ", scrambled" : ""),
         Milliseconds(fast), Milliseconds(split),
         Format("%.1fx faster", to_fast.median),
         SpreadOf(to_fast, "%.1fx"),
         Format("the kept split (trc's): %.2f us/record, %s, "
                "%.0f%% of cp's throughput",
                fast / count * 1e6, Throughput(mib, fast).c_str(),
                cp / fast * 100)});
    Progress(g_rows.back().name + ": " + g_rows.back().ratio);
  }
  RemoveFile(plain_path);
  RemoveFile(scrambled_path);
}

// ---- trc against cp -------------------------------------------------------

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

#ifdef _WIN32
// A command line taken apart: the program, its arguments as written (quotes
// kept, as the child takes its own line apart), and where its standard
// output goes (">FILE", ">\"FILE\"") and whether its errors follow ("2>&1").
struct CommandLine {
  std::string program;
  std::vector<std::string> arguments;
  std::string output;
  bool errors_too = false;
};

// False for anything else than a program, arguments and those redirections.
bool ParseCommandLine(const std::string& line, CommandLine* command) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size();) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    std::string word;
    bool quoted = false;
    for (; at < line.size() && (quoted || line[at] != ' '); ++at) {
      if (line[at] == '"') quoted = !quoted;
      word += line[at];
    }
    if (quoted) return false;
    words.push_back(word);
  }
  auto unquoted = [](std::string word) {
    word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
    return word;
  };
  for (const std::string& word : words) {
    if (word == "2>&1") {
      command->errors_too = true;
    } else if (word[0] == '>') {
      command->output = unquoted(word.substr(1));
    } else if (word.find_first_of("<>|&") != std::string::npos &&
               word[0] != '"') {
      return false;
    } else if (command->program.empty()) {
      command->program = unquoted(word);
      command->arguments.push_back(word);
    } else {
      command->arguments.push_back(word);
    }
  }
  return !command->program.empty();
}

// Where output sent to NUL goes instead: a file in the scratch directory.
// The C library takes NUL, a character device, for a terminal (_isatty), so
// trc would write to it unbuffered, a record at a time, where natively
// /dev/null is no terminal.
std::string g_discard_path;

// Starts the program itself, its output redirected in this process's
// descriptors for the time of the run (the child inherits them): through
// cmd /c every run would start two programs, which under Wine costs about
// as much as a split of a few MiB.
int SpawnCommand(const CommandLine& command) {
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_output = -1, saved_errors = -1, target = -1;
  if (!command.output.empty()) {
    const std::string& output =
        command.output == kNullDevice && !g_discard_path.empty()
            ? g_discard_path
            : command.output;
    target = _open(output.c_str(),
                   _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
    if (target < 0) return 127;
    saved_output = _dup(1);
    _dup2(target, 1);
    if (command.errors_too) {
      saved_errors = _dup(2);
      _dup2(target, 2);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& argument : command.arguments) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  const intptr_t status = _spawnv(_P_WAIT, command.program.c_str(), argv.data());
  if (saved_output >= 0) {
    _dup2(saved_output, 1);
    _close(saved_output);
  }
  if (saved_errors >= 0) {
    _dup2(saved_errors, 2);
    _close(saved_errors);
  }
  if (target >= 0) _close(target);
  return status < 0 ? 127 : static_cast<int>(status);
}
#endif

// Runs a command line as the shell would; returns its exit status.
int RunCommand(const std::string& line) {
#ifdef _WIN32
  CommandLine command;
  if (ParseCommandLine(line, &command)) return SpawnCommand(command);
  // cmd /c drops the first and the last quote of the line: add a pair.
  return std::system(("\"" + line + "\"").c_str());
#else
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
#endif
}

void BenchTrc(const Options& options, const std::string& scratch) {
  const Recording recording = MakeRecording(
      "large records, sound", 4096, 96, options.size_mib, false);
  const std::string path = Join(scratch, "TRCLARGE.TRC");
  const std::string copy_path = Join(scratch, "COPY.BIN");
  WriteWholeFile(path, recording.plain);
  const double mib = recording.plain.size() / (1024.0 * 1024.0);
  const char* const null_device = kNullDevice;
  struct Command {
    const char* name;
    std::string line;
  };
  const Command commands[] = {
      {"trc split", Format("\"%s\" split \"%s\" >%s 2>&1", options.trc.c_str(),
                           path.c_str(), null_device)},
      {"trc list", Format("\"%s\" list \"%s\" >%s", options.trc.c_str(),
                          path.c_str(), null_device)},
      {"trc info", Format("\"%s\" info \"%s\" >%s", options.trc.c_str(),
                          path.c_str(), null_device)},
      {"trc cat", Format("\"%s\" cat \"%s\" >%s", options.trc.c_str(),
                         path.c_str(), null_device)},
      {"trc export --format asciicast",
       Format("\"%s\" export \"%s\" --format asciicast >%s",
              options.trc.c_str(), path.c_str(), null_device)},
  };
  // What starting the tool costs alone, to tell it from the work.
  const std::string start_line =
      Format("\"%s\" --help >%s", options.trc.c_str(), null_device);
  std::vector<double> start_times;
  for (int r = 0; r < options.reps; ++r) {
    start_times.push_back(
        TimeSeconds([&] { (void)RunCommand(start_line); }));
  }
  const double start = Median(start_times);
  for (const Command& command : commands) {
    const std::string& line = command.line;
    std::vector<double> tool_times, cp_times;
    int status = 0;
    auto copy_once = [&] {
      cp_times.push_back(TimeSeconds([&] { CopyFile(path, copy_path); }));
      RemoveFile(copy_path);
    };
    for (int r = 0; r < options.reps; ++r) {
      // The copy before the tool in one run, after it in the next.
      if (r % 2 == 0) copy_once();
      tool_times.push_back(
          TimeSeconds([&] { status = RunCommand(line); }));
      RemoveTree(StripExtension(path));
      RemoveFile(Join(scratch, "LogonError.txt"));
      if (r % 2 == 1) copy_once();
    }
    const double tool = Median(tool_times), cp = Median(cp_times);
    const Ratio share = RatioOf(cp_times, tool_times);
    g_rows.push_back(
        {std::string(command.name) + ", large records / cp",
         Throughput(mib, tool), Throughput(mib, cp),
         Format("%.0f%%", share.median * 100),
         Format("%.0f%%", share.low * 100) + " - " +
             Format("%.0f%%", share.high * 100),
         Format("%.1f MiB; %s vs %s; starting the tool alone (trc --help): %s%s", mib,
                Milliseconds(tool).c_str(), Milliseconds(cp).c_str(),
                Milliseconds(start).c_str(),
                status != 0 ? Format("; exit status %d", status).c_str()
                            : "")});
    Progress(g_rows.back().name + ": " + g_rows.back().ratio);
  }
  RemoveFile(path);
}

// ---- trc split against its targets -------------------------------------------

// The targets of trc split, end to end, each beside its floor: cp of the
// same file, and for small records the plain splitter below. One table,
// every case interleaved with its floors.

// The plain splitter's whole budget for its output buffers.
constexpr std::size_t kPlainBudget = 16u << 20;

// A tag of up to three bytes for number n: printable bytes that name files
// as they are on every system (no letters that fold to one another), never
// S, R or '-'.
std::string BenchTag(int n) {
  static const char kAlphabet[] =
      "0123456789ABCDEFGHIJKLMNOPQTUVWXYZ!#$%&'()+,;=@[]^_`{}~";
  const int base = static_cast<int>(sizeof kAlphabet - 1);
  std::string tag;
  do {
    tag.insert(tag.begin(), kAlphabet[n % base]);
    n /= base;
  } while (n > 0);
  return tag;
}

// Records of `length` data bytes over `tags` tags in turn (both
// directions), every 100th from the 50th on with a length text one too
// short when damaged, after the bench's header line.
std::string TaggedRecording(int tags, std::uint32_t length, double mib,
                            bool damaged, bool scrambled) {
  std::string body;
  const std::size_t target = static_cast<std::size_t>(mib * 1024 * 1024);
  body.reserve(target + length + 64);
  std::string data(length, ' ');
  std::vector<std::string> names;
  for (int t = 0; t < tags; ++t) names.push_back(BenchTag(t));
  for (long i = 0; body.size() < target; ++i) {
    const int tag = static_cast<int>(i % tags);
    const char* direction = (i / tags) % 2 ? "R" : "S";
    const std::uint32_t declared =
        damaged && i % 100 == 50 ? length - 1 : length;
    body += Format("\xFE\xFF%s%s-%u-%02ld:%02ld\n", names[tag].c_str(),
                   direction, declared, (i / 60) % 60, i % 60);
    for (std::uint32_t j = 0; j < length; ++j) {
      data[j] = static_cast<char>(' ' + (i + j) % 95);
    }
    body += data;
    body += "\n\n";
  }
  if (scrambled) {
    for (char& c : body) c = static_cast<char>(c ^ rd::kKeyByte);
  }
  return Format("TIME=2024-05-06 07:08:09|TRVERSION=bench|ENCRYPT=%d\n\n",
                scrambled ? 1 : 0) +
         body;
}

// The plain splitter: reads 1 MiB blocks, takes the record heads apart in
// the buffer (sound records only), appends each record's tag line, data
// and "\n\n" to its output's buffer, one share of a 16 MiB budget per tag
// (the budget of trc split's buffers),
// and writes a buffer out when it is full. It keeps its outputs open when
// the process may hold them all, else opens and closes one for each write.
// Its outputs are those of trc split in tag mode, or with streams those of
// stream mode (each record's data bytes, one output per tag and direction).
class PlainSplitter {
 public:
  PlainSplitter(const std::string& source, int tags, bool streams = false)
      : source_(source), tags_(tags), streams_(streams) {}

  bool Run() {
    RawFile file(source_, "rb");
    if (!file.IsOpen()) return false;
    std::vector<char> block(kBlock + 128 * 1024);
    std::size_t held = 0;
    std::size_t got = 0;
    bool header_done = false;
    const int outputs = streams_ ? 2 * tags_ : tags_;
    keep_open_ = outputs <= kKeptOpenMost;
    // Its buffers stay within the budget, as trc split's do: at 65,536
    // outputs and more a share is less than 256 bytes (64 at least).
    share_ = std::max<std::size_t>(kPlainBudget / outputs, 64);
    while ((got = file.Read(block.data() + held, kBlock)) > 0) {
      held += got;
      std::size_t at = 0;
      if (!header_done) {
        const char* end = static_cast<const char*>(
            std::memchr(block.data(), '\n', held));
        if (end == nullptr || end + 1 >= block.data() + held) continue;
        header_.assign(block.data(), end - block.data() + 2);
        at = header_.size();
        header_done = true;
      }
      at = Records(block.data(), at, held);
      std::memmove(block.data(), block.data() + at, held - at);
      held -= at;
    }
    for (Output& output : outputs_) Flush(&output);
    for (Output& output : outputs_) output.file.reset();
    return held == 0;
  }

 private:
  static constexpr std::size_t kBlock = 1u << 20;
  // Outputs kept open at most: within the usual descriptor limits.
#ifdef _WIN32
  static constexpr int kKeptOpenMost = 400;
#else
  static constexpr int kKeptOpenMost = 1000;
#endif
  struct Output {
    std::string name;
    std::unique_ptr<RawFile> file;
    std::vector<char> buffer;
    std::size_t length = 0;
  };

  // The whole records in bytes[at, end); returns where the first one not
  // whole begins.
  std::size_t Records(const char* bytes, std::size_t at, std::size_t end) {
    while (end - at >= 16) {
      const char* p = bytes + at;
      std::size_t i = 2;
      std::uint32_t key = 0;
      while (i < 6 && p[i] != 'S' && p[i] != 'R') {
        key = key << 8 | static_cast<unsigned char>(p[i]);
        ++i;
      }
      const std::size_t tag_end = i;
      const char direction = p[i];
      std::size_t length = 0;
      for (i += 2; p[i] >= '0' && p[i] <= '9'; ++i) length = length * 10 + (p[i] - '0');
      const std::size_t line_start = tag_end;
      const std::size_t head = i + 7;  // "-mm:ss\n"
      if (at + head + length + 2 > end) break;
      if (streams_) {
        Output& output = OutputOf(key << 8 | static_cast<unsigned char>(direction),
                                  p + 2, tag_end - 2, direction);
        Append(&output, p + head, length);
      } else {
        Output& output = OutputOf(key, p + 2, tag_end - 2, 'S');
        const std::size_t line = head - line_start;
        Append(&output, p + line_start, line);
        Append(&output, p + head, length + 2);
      }
      at += head + length + 2;
    }
    return at;
  }

  Output& OutputOf(std::uint32_t key, const char* tag, std::size_t length,
                   char direction) {
    if (slots_.empty()) slots_.assign(1 << 18, 0);
    std::size_t at = (key * 2654435761u >> 14) & (slots_.size() - 1);
    for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
      if (keys_[slots_[at] - 1] == key) return outputs_[slots_[at] - 1];
    }
    outputs_.emplace_back();
    keys_.push_back(key);
    slots_[at] = static_cast<std::uint32_t>(outputs_.size());
    Output& output = outputs_.back();
    char name[rd::kPathBufferSize];
    const std::string tag_text(tag, length);
    const char direction_text[2] = {direction, '\0'};
    rd::FormatOutputName(name,
                         streams_ ? rd::OutputKind::kDirectionStream
                                  : rd::OutputKind::kTagRecords,
                         source_.c_str(), tag_text.c_str(), direction_text);
    output.name = name;
    output.buffer.resize(share_);
    if (outputs_.size() == 1) {
      rd::SplitPlaces places;
      if (rd::FindSplitPlaces(source_, nullptr, &places)) {
        MakeDirectoryOrFail(places.output_directory);
      }
    }
    Append(&output, header_.data(), header_.size());
    return output;
  }

  void Append(Output* output, const char* bytes, std::size_t count) {
    if (output->length + count > output->buffer.size()) {
      Flush(output);
      if (count > output->buffer.size()) {
        Write(output, bytes, count);
        return;
      }
    }
    std::memcpy(output->buffer.data() + output->length, bytes, count);
    output->length += count;
  }

  void Flush(Output* output) {
    if (output->length == 0) return;
    Write(output, output->buffer.data(), output->length);
    output->length = 0;
  }

  void Write(Output* output, const char* bytes, std::size_t count) {
    if (!output->file) {
      output->file.reset(new RawFile(output->name, "ab"));
    }
    output->file->Write(bytes, count);
    if (!keep_open_) output->file.reset();
  }

  std::string source_;
  int tags_;
  bool streams_;
  std::string header_;
  bool keep_open_ = true;
  std::size_t share_ = 0;
  std::deque<Output> outputs_;  // never moves what it holds
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> slots_;  // output + 1 by key; 0 free
};

// A case of a measurement: what is timed, and what is done after it
// untimed (removing what it wrote), if anything.
struct TimedCase {
  std::function<void()> run;
  std::function<void()> after;
};

// One interleaved measurement: each case run reps times in an order that
// changes from run to run; times[i] holds case i's.
std::vector<std::vector<double>> Interleaved(
    int reps, const std::vector<TimedCase>& cases) {
  std::vector<std::vector<double>> times(cases.size());
  for (int r = 0; r < reps; ++r) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const std::size_t index = (r + k) % cases.size();
      times[index].push_back(TimeSeconds(cases[index].run));
      if (cases[index].after) cases[index].after();
    }
  }
  return times;
}

// A row of the targets table: the tool's time beside the floor's, the
// floor's throughput share as the ratio.
void TargetRow(const std::string& name, double mib,
               const std::vector<double>& tool,
               const std::vector<double>& floor, const std::string& floor_name,
               double target, const std::string& note) {
  const Ratio share = RatioOf(floor, tool);
  g_rows.push_back(
      {name, Milliseconds(Median(tool)) + " (" + Throughput(mib, Median(tool)) + ")",
       Milliseconds(Median(floor)) + " " + floor_name,
       Format("%.0f%%", share.median * 100), SpreadOf(Ratio{share.median * 100, share.low * 100, share.high * 100}, "%.0f%%"),
       target > 0
           ? Format("target %.0f%% of %s: %s%s%s", target * 100,
                    floor_name.c_str(),
                    share.median >= target ? "met" : "NOT met",
                    note.empty() ? "" : "; ", note.c_str())
           : note});
  Progress(g_rows.back().name + ": " + g_rows.back().ratio);
}

// trc split of path in mode, its outputs and log removed after.
int TrcSplit(const Options& options, const std::string& path,
             const char* mode) {
  const int status = RunCommand(Format("\"%s\" split --mode %s \"%s\" >%s 2>&1",
                                       options.trc.c_str(), mode, path.c_str(),
                                       kNullDevice));
  return status;
}

void CleanSplit(const std::string& path) {
  RemoveTree(StripExtension(path));
  RemoveFile(path.substr(0, path.rfind(rd::PathSeparator()) + 1) +
             "LogonError.txt");
}

// The outputs of one split of path, removed after; TrSplitFile when trc is
// empty.
std::vector<std::pair<std::string, std::string>> OutputsOf(
    const Options& options, const std::string& path, const char* mode,
    bool library) {
  if (library) {
    char buffer[rd::kPathBufferSize];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    TrSplitFile(buffer, std::strcmp(mode, "tag") == 0      ? 0
                        : std::strcmp(mode, "stream") == 0 ? 1
                                                           : 2);
  } else {
    TrcSplit(options, path, mode);
  }
  auto tree = TreeOf(StripExtension(path));
  CleanSplit(path);
  return tree;
}

// The recording of `tags` tags written as the library writes it: one
// TrRecordData (three writes) per record, into directory.
std::string RecordThroughTheLibrary(const std::string& directory, int tags,
                                    std::uint32_t length, double mib) {
  MakeDirectoryOrFail(directory);
  if (TrSetMonitor(directory.c_str(), 0, "bench", 0) != 0) {
    Fail("TrSetMonitor failed in " + directory);
  }
  std::vector<std::string> names;
  for (int t = 0; t < tags; ++t) names.push_back(BenchTag(t));
  std::string data(length, ' ');
  const std::size_t target = static_cast<std::size_t>(mib * 1024 * 1024);
  std::size_t written = 0;
  for (long i = 0; written < target; ++i) {
    for (std::uint32_t j = 0; j < length; ++j) {
      data[j] = static_cast<char>(' ' + (i + j) % 95);
    }
    written += TrRecordData(names[i % tags].c_str(), (i / tags) % 2 ? "R" : "S",
                            data.data(), static_cast<int>(length));
  }
  TrEndMonitor(0);
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".trc") == 0) {
      return Join(directory, name);
    }
  }
  Fail("no recording in " + directory);
}

void BenchTargets(const Options& options, const std::string& scratch) {
  const std::string copy_path = Join(scratch, "COPY.BIN");
  auto cp_of = [&](const std::string& path) {
    return TimedCase{[&, path] { CopyFile(path, copy_path); },
                     [&] { RemoveFile(copy_path); }};
  };
  const int reps = options.target_reps;
  const double small_mib = options.target_mib;
  const bool check = true;
  auto same = [&](const std::string& what, const std::string& path,
                  const char* mode) {
    if (!check) return;
    if (OutputsOf(options, path, mode, false) !=
        OutputsOf(options, path, mode, true)) {
      Mismatch("trc split --mode " + std::string(mode) + " and TrSplitFile, " +
               what);
    }
  };

  // 64-byte records over 16, 33, 1,000 and 70,000 tags, in tag mode, with
  // cp and the plain splitter beside trc split. The recording of 16 tags is
  // kept for the one of 33, whose splits take turns with its splits.
  std::string path_of_16;
  for (int tags : options.tag_counts) {
    const std::string directory = Join(scratch, Format("TAGS%d", tags));
    MakeDirectoryOrFail(directory);
    const std::string path = Join(directory, "GR000000.trc");
    WriteWholeFile(path, TaggedRecording(tags, 64, small_mib, false, false));
    const std::string what = Format("64-byte records, %d tags", tags);
    same(what, path, "tag");
    // The plain splitter makes what trc split makes.
    {
      PlainSplitter plain(path, tags);
      if (!plain.Run()) Fail("the plain splitter failed on " + path);
      const auto plain_tree = TreeOf(StripExtension(path));
      CleanSplit(path);
      if (plain_tree != OutputsOf(options, path, "tag", false)) {
        Mismatch("the plain splitter and trc split, " + what);
      }
    }
    auto times = Interleaved(
        reps, {{[&] { TrcSplit(options, path, "tag"); },
                [&] { CleanSplit(path); }},
               cp_of(path),
               {[&] {
                  PlainSplitter plain(path, tags);
                  plain.Run();
                },
                [&] { CleanSplit(path); }}});
    // What each case wrote is removed after it, untimed.
    const double mib = small_mib;
    const double cp_target = tags == 16 ? 0.5 : tags == 1000 ? 0.35 : 0;
    if (cp_target > 0) {
      TargetRow(Format("trc split, %s / cp", what.c_str()), mib, times[0],
                times[1], "cp", cp_target, "");
    } else {
      TargetRow(Format("trc split, %s / cp", what.c_str()), mib, times[0],
                times[1], "cp", 0, "no target against cp here");
    }
    // Within 1.3 times the plain splitter's time at 1,000 to 50,000 tags.
    const bool near_plain = tags >= 1000 && tags <= 50000;
    const double plain_target = tags == 70000 ? 1 / 1.5
                                : near_plain  ? 1 / 1.3
                                              : 0;
    TargetRow(Format("trc split, %s / plain splitter", what.c_str()), mib,
              times[0], times[2], "plain splitter", plain_target,
              tags == 70000 ? "target: within 1.5 times its time"
              : near_plain  ? "target: within 1.3 times its time"
                            : "no target against the plain splitter here");
    if (near_plain) {
      // The same in stream mode, one output per tag and direction.
      PlainSplitter plain(path, tags, true);
      if (!plain.Run()) Fail("the plain splitter failed on " + path);
      const auto plain_tree = TreeOf(StripExtension(path));
      CleanSplit(path);
      if (plain_tree != OutputsOf(options, path, "stream", false)) {
        Mismatch("the plain splitter and trc split --mode stream, " + what);
      }
      auto stream_times = Interleaved(
          reps, {{[&] { TrcSplit(options, path, "stream"); },
                  [&] { CleanSplit(path); }},
                 {[&] {
                    PlainSplitter streams(path, tags, true);
                    streams.Run();
                  },
                  [&] { CleanSplit(path); }}});
      TargetRow(Format("trc split --mode stream, %s / plain splitter",
                       what.c_str()),
                mib, stream_times[0], stream_times[1], "plain splitter",
                1 / 1.3, "target: within 1.3 times its time");
    }
    if (tags == 33 && !path_of_16.empty()) {
      const std::string& path16 = path_of_16;
      auto pair = Interleaved(
          reps, {{[&] { TrcSplit(options, path, "tag"); },
                  [&] { CleanSplit(path); }},
                 {[&] { TrcSplit(options, path16, "tag"); },
                  [&] { CleanSplit(path16); }}});
      const Ratio ratio = RatioOf(pair[0], pair[1]);
      g_rows.push_back(
          {"trc split, 33 tags against 16", Milliseconds(Median(pair[0])),
           Milliseconds(Median(pair[1])) + " at 16 tags",
           Format("%.2fx", ratio.median), SpreadOf(ratio, "%.2fx"),
           Format("target at most 1.5x the time of 16 tags: %s; the splits "
                  "of 16 and 33 tags taking turns",
                  ratio.median <= 1.5 ? "met" : "NOT met")});
      Progress(g_rows.back().name + ": " + g_rows.back().ratio);
    }
    if (tags == 16) {
      path_of_16 = path;
      continue;
    }
    RemoveFile(path);
    RemoveTree(directory);
  }
  if (!path_of_16.empty()) {
    RemoveFile(path_of_16);
    RemoveTree(path_of_16.substr(0, path_of_16.rfind(rd::PathSeparator())));
  }

  // 16 tags in the other modes (the copy of a scrambled recording), and a
  // recording as the library writes it against the same rewritten.
  {
    const std::string directory = Join(scratch, "MODES");
    MakeDirectoryOrFail(directory);
    const std::string plain_path = Join(directory, "GR000000.trc");
    const std::string scrambled_path = Join(directory, "GR000001.trc");
    WriteWholeFile(plain_path, TaggedRecording(16, 64, small_mib, false, false));
    WriteWholeFile(scrambled_path,
                   TaggedRecording(16, 64, small_mib, false, true));
    same("64-byte records, 16 tags", plain_path, "stream");
    same("64-byte records, 16 tags, scrambled", scrambled_path, "plain");
    auto times = Interleaved(
        reps, {{[&] { TrcSplit(options, plain_path, "stream"); },
                [&] { CleanSplit(plain_path); }},
               {[&] { TrcSplit(options, scrambled_path, "plain"); },
                [&] { CleanSplit(scrambled_path); }},
               cp_of(plain_path)});
    TargetRow("trc split --mode stream, 64-byte records, 16 tags / cp",
              small_mib, times[0], times[2], "cp", 0.5, "");
    TargetRow("trc split --mode plain, 64-byte records, 16 tags, scrambled / cp",
              small_mib, times[1], times[2], "cp", 0.5, "");
    RemoveTree(directory);
  }
  {
    const std::string directory = Join(scratch, "WRITTEN");
    const std::string path =
        RecordThroughTheLibrary(directory, 16, 64, small_mib);
    const std::string rewritten = Join(directory, "REWRITTEN.TRC");
    CopyFile(path, rewritten);
    same("64-byte records, 16 tags, as the library writes them", path, "tag");
    auto times = Interleaved(
        reps, {{[&] { TrcSplit(options, path, "tag"); },
                [&] { CleanSplit(path); }},
               {[&] { TrcSplit(options, rewritten, "tag"); },
                [&] { CleanSplit(rewritten); }},
               cp_of(path), cp_of(rewritten)});
    std::error_code error;
    const double mib = fs::file_size(fs::path(path), error) / (1024.0 * 1024.0);
    TargetRow("trc split, 64-byte records, 16 tags, as TrRecordData wrote it / cp",
              mib, times[0], times[2], "cp of that file", 0.5, "");
    TargetRow("trc split, 64-byte records, 16 tags, rewritten in 64 KiB pieces / cp",
              mib, times[1], times[3], "cp of that file", 0.5, "");
    RemoveTree(directory);
  }

  // Damaged small records and large ones.
  struct Case {
    const char* name;
    std::uint32_t length;
    bool damaged;
    double target;
  } cases[] = {
      {"64-byte records, 16 tags, 1% damaged", 64, true, 0.35},
      {"64 KiB records, 16 tags", 64 * 1024, false, 0.85},
  };
  for (const Case& c : cases) {
    const std::string directory = Join(scratch, "CASE");
    MakeDirectoryOrFail(directory);
    const std::string path = Join(directory, "GR000000.trc");
    const double mib = c.length > 1024 ? options.size_mib : small_mib;
    WriteWholeFile(path, TaggedRecording(16, c.length, mib, c.damaged, false));
    same(c.name, path, "tag");
    auto times = Interleaved(
        reps, {{[&] { TrcSplit(options, path, "tag"); },
                [&] { CleanSplit(path); }},
               cp_of(path)});
    TargetRow(Format("trc split, %s / cp", c.name), mib, times[0], times[1],
              "cp", c.target, "");
    RemoveTree(directory);
  }

  // Real terminal output, when a recording of it is given.
  if (!options.real.empty()) {
    const std::string path = Join(scratch, "REAL.TRC");
    CopyFile(options.real, path);
    std::error_code error;
    const double mib = fs::file_size(fs::path(path), error) / (1024.0 * 1024.0);
    struct Command {
      const char* name;
      const char* arguments;
      double target;
    } commands[] = {
        {"trc export --format asciicast", "export --format asciicast", 0.6},
        {"trc list", "list", 1.0},
        {"trc export --format html", "export --format html", 0.3},
    };
    for (const Command& command : commands) {
      const std::string line =
          Format("\"%s\" %s \"%s\" >%s 2>&1", options.trc.c_str(),
                 command.arguments, path.c_str(), kNullDevice);
      auto times =
          Interleaved(reps, {{[&] { RunCommand(line); }, nullptr}, cp_of(path)});
      TargetRow(Format("%s, real terminal output / cp", command.name), mib,
                times[0], times[1], "cp", command.target,
                Format("%.1f MiB recorded by trc record", mib));
    }
    RemoveFile(path);
  }
}

// ---- trc -j N on many recordings ---------------------------------------------

// The first line of a file, for a message.
std::string FirstLine(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char line[256] = {};
    if (std::fgets(line, sizeof line, file)) text = line;
    std::fclose(file);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// 16 copies of the large-record recording, each in its own directory, split
// by one `trc split -j N FILE...` for N = 1, 2, 4 and 8, and list, info and
// export run the same way at N = max(8, processors) against N = 1. Each run
// takes the values of N in another order. A trc without -j gives rows that
// say so.
void BenchParallel(const Options& options, const std::string& scratch) {
  constexpr int kCopies = 16;
  const Recording recording = MakeRecording(
      "large records, sound", 4096, 96, options.size_mib, false);
  std::vector<std::string> files;
  std::string file_list;
  for (int i = 0; i < kCopies; ++i) {
    const std::string directory = Join(scratch, Format("PAR%02d", i));
    MakeDirectoryOrFail(directory);
    files.push_back(Join(directory, "REC.TRC"));
    WriteWholeFile(files.back(), recording.plain);
    file_list += " \"" + files.back() + "\"";
  }
  const double mib = recording.plain.size() / (1024.0 * 1024.0);
  const std::string what =
      Format("%d recordings of %.1f MiB of large records", kCopies, mib);
  const std::string capture = Join(scratch, "PARALLEL.TXT");
  auto clean = [&] {
    for (const std::string& file : files) {
      RemoveTree(StripExtension(file));
      RemoveFile(file.substr(0, file.rfind(rd::PathSeparator()) + 1) +
                 "LogonError.txt");
    }
  };
  // The command of one run; its output is thrown away.
  auto line_of = [&](const std::string& command, int n) {
    return Format("\"%s\" %s -j %d%s >%s 2>&1", options.trc.c_str(),
                  command.c_str(), n, file_list.c_str(), kNullDevice);
  };
  // Whether trc takes -j for this command: one run on one file, its
  // message kept. Empty when it does, else why not.
  auto refusal = [&](const std::string& command) -> std::string {
    const int status =
        RunCommand(Format("\"%s\" %s -j 1 \"%s\" >\"%s\" 2>&1",
                          options.trc.c_str(), command.c_str(),
                          files[0].c_str(), capture.c_str()));
    clean();
    const std::string message = FirstLine(capture);
    RemoveFile(capture);
    if (status == 0) return "";
    const std::string lowered = [&] {
      std::string text = message;
      for (char& c : text) c = static_cast<char>(std::tolower(c));
      return text;
    }();
    if (lowered.find("option") != std::string::npos ||
        lowered.find("-j") != std::string::npos ||
        lowered.find("usage") != std::string::npos) {
      return "not available: trc has no -j";
    }
    return Format("not available: trc %s -j 1 FILE exits with %d (%s)",
                  command.c_str(), status, message.c_str());
  };
  auto unavailable = [&](const std::string& name, const std::string& why) {
    g_rows.push_back({name, "-", "-", "-", "-", why});
    Progress(name + ": " + why);
  };

  // trc split at N = 1, 2, 4, 8 and the machine's processors, each beside
  // N copies at once.
  const int processors =
      std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  std::vector<int> counts = {1, 2, 4, 8};
  if (processors > 8) counts.push_back(processors);
  const std::size_t kCounts = counts.size();

  // The floor: the 16 recordings copied (cp) by N copies at once, each
  // through a buffer of its own; what the machine's memory and file system
  // give. Natively N processes, as N cp commands would be (copy k takes
  // files k, k + N, ...); on Windows N threads, which take the next file.
  auto copy_all = [&](int n) {
#ifdef _WIN32
    std::atomic<int> next(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) {
      threads.emplace_back([&] {
        for (int i = next++; i < kCopies; i = next++) {
          CopyFile(files[i], files[i] + ".COPY");
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
#else
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int t = 0; t < n; ++t) {
      const pid_t pid = fork();
      if (pid == 0) {
        for (int i = t; i < kCopies; i += n) {
          CopyFile(files[i], files[i] + ".COPY");
        }
        _exit(0);
      }
      if (pid < 0) Fail("cannot start a copy");
      children.push_back(pid);
    }
    for (pid_t child : children) {
      int status = 0;
      if (waitpid(child, &status, 0) != child || status != 0) {
        Fail("a copy failed");
      }
    }
#endif
  };
  // The copies are removed after they are timed, as trc's outputs are.
  auto remove_copies = [&] {
    for (const std::string& file : files) {
      RemoveFile((file + ".COPY"));
    }
  };
#ifdef _WIN32
  const char* const kCopier = "thread";
  const char* const kCopiers = "threads";
#else
  const char* const kCopier = "process";
  const char* const kCopiers = "processes";
#endif
  const std::string split_refusal = refusal("split");
  std::vector<std::vector<double>> copy_times(kCounts), split_times(kCounts);
  std::vector<int> failures(kCounts, 0);
  for (int r = 0; r < options.reps; ++r) {
    for (std::size_t k = 0; k < kCounts; ++k) {
      const std::size_t index = (r + k) % kCounts;
      copy_times[index].push_back(
          TimeSeconds([&] { copy_all(counts[index]); }));
      remove_copies();
      if (!split_refusal.empty()) continue;
      const std::string line = line_of("split", counts[index]);
      int status = 0;
      split_times[index].push_back(
          TimeSeconds([&] { status = RunCommand(line); }));
      if (status != 0) {
        ++failures[index];
        Progress(Format("exit status %d: %s", status, line.c_str()));
      }
      clean();
    }
  }
  for (std::size_t k = 0; k < kCounts; ++k) {
    const Ratio speed_up = RatioOf(copy_times[0], copy_times[k]);
    g_rows.push_back(
        {Format("floor: cp of the 16 by %d %s, %s", counts[k],
                counts[k] == 1 ? kCopier : kCopiers, what.c_str()),
         Milliseconds(Median(copy_times[k])), Milliseconds(Median(copy_times[0])),
         Format("%.2fx faster", speed_up.median), SpreadOf(speed_up, "%.2fx"),
         Format("against 1 %s; how far copying itself scales here "
                "(%d processors); median of %d runs",
                kCopier, processors, options.reps)});
    Progress(g_rows.back().name + ": " + g_rows.back().ratio);
  }
  for (std::size_t k = 0; k < kCounts; ++k) {
    const std::string name =
        Format("trc split -j %d / cp by %d %s, %s", counts[k], counts[k],
               counts[k] == 1 ? kCopier : kCopiers, what.c_str());
    if (!split_refusal.empty()) {
      unavailable(name, split_refusal);
      continue;
    }
    const Ratio share = RatioOf(copy_times[k], split_times[k]);
    const Ratio speed_up = RatioOf(split_times[0], split_times[k]);
    g_rows.push_back(
        {name, Milliseconds(Median(split_times[k])),
         Milliseconds(Median(copy_times[k])),
         Format("%.0f%%", share.median * 100),
         SpreadOf(Ratio{share.median * 100, share.low * 100, share.high * 100},
                  "%.0f%%"),
         Format("target 70%% of what %d copies at once reach: %s; %.2fx the "
                "speed of -j 1; median of %d runs%s",
                counts[k], share.median >= 0.7 ? "met" : "NOT met",
                speed_up.median, options.reps,
                failures[k] ? Format("; %d runs failed", failures[k]).c_str()
                            : "")});
    Progress(g_rows.back().name + ": " + g_rows.back().ratio);
  }

  // list, info and export: N = 1 against N = max(8, processors).
  const int wide = std::max(8, static_cast<int>(std::thread::hardware_concurrency()));
  const char* const others[] = {"list", "info", "export --format asciicast"};
  for (const char* command : others) {
    const std::string name =
        Format("trc %s -j %d, %s", command, wide, what.c_str());
    const std::string why = refusal(command);
    if (!why.empty()) {
      unavailable(name, why);
      continue;
    }
    std::vector<double> one, many;
    int failures = 0;
    for (int r = 0; r < options.reps; ++r) {
      for (int k = 0; k < 2; ++k) {
        const bool first_one = (r + k) % 2 == 0;
        int status = 0;
        (first_one ? one : many)
            .push_back(TimeSeconds([&] {
              status = RunCommand(line_of(command, first_one ? 1 : wide));
            }));
        if (status != 0) ++failures;
        clean();
      }
    }
    const Ratio speed_up = RatioOf(one, many);
    const double target = 0.7 * std::min(wide, kCopies);
    g_rows.push_back(
        {name, Milliseconds(Median(many)), Milliseconds(Median(one)),
         Format("%.2fx faster", speed_up.median), SpreadOf(speed_up, "%.2fx"),
         Format("against -j 1; target %.1fx (0.7 x N, N no more than the "
                "%d files): %s; median of %d runs%s",
                target, kCopies, speed_up.median >= target ? "met" : "not met",
                options.reps,
                failures ? Format("; %d runs failed", failures).c_str() : "")});
    Progress(g_rows.back().name + ": " + g_rows.back().ratio);
  }
  for (const std::string& file : files) {
    RemoveTree(file.substr(0, file.rfind(rd::PathSeparator())));
  }
}

// ---- Main ---------------------------------------------------------------------

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value of " + arg);
      return argv[++i];
    };
    if (arg == "--size-mib") {
      options.size_mib = std::atof(value().c_str());
    } else if (arg == "--small-size-mib") {
      options.small_size_mib = std::atof(value().c_str());
    } else if (arg == "--small-reps") {
      options.small_reps = std::max(kLeastRuns, std::atoi(value().c_str()));
    } else if (arg == "--reps") {
      options.reps = std::max(kLeastRuns, std::atoi(value().c_str()));
    } else if (arg == "--batches") {
      options.batches = std::max(kLeastRuns, std::atoi(value().c_str()));
    } else if (arg == "--dir") {
      options.dir = value();
    } else if (arg == "--trc") {
      options.trc = value();
    } else if (arg == "--label") {
      options.label = value();
    } else if (arg == "--only") {
      options.only = value();
    } else if (arg == "--target-mib") {
      options.target_mib = std::atof(value().c_str());
    } else if (arg == "--target-reps") {
      options.target_reps = std::max(kLeastRuns, std::atoi(value().c_str()));
    } else if (arg == "--tags") {
      options.tag_counts.clear();
      const std::string list = value();
      for (std::size_t at = 0; at < list.size();) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        options.tag_counts.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    } else if (arg == "--plain-split") {
      options.plain_split = value();
    } else if (arg == "--plain-streams") {
      options.plain_streams = true;
    } else if (arg == "--real") {
      options.real = value();
    } else if (arg == "--help") {
      std::printf(
          "usage: trlog_bench [--size-mib N] [--small-size-mib N] "
          "[--reps N] [--small-reps N] [--batches N] [--dir DIR] "
          "[--trc PATH] [--label TEXT] [--target-mib N] [--target-reps N] "
          "[--tags N,N,...] "
          "[--real RECORDING] [--only record|split|trc|targets|parallel]\n"
          "       trlog_bench --plain-split RECORDING --tags N "
          "[--plain-streams]\n");
      std::exit(0);
    } else {
      Fail("unknown option " + arg);
    }
  }
  if (options.size_mib <= 0) Fail("--size-mib must be positive");
  if (options.small_size_mib <= 0) options.small_size_mib = options.size_mib;
  if (options.small_reps <= 0) options.small_reps = options.reps;
  if (options.target_reps <= 0) options.target_reps = options.reps;
  return options;
}

std::string DefaultScratch() {
#ifdef _WIN32
  // Upper case throughout: TrSplitFile upper-cases the path it is given,
  // and under Wine a name whose case differs on disk costs a directory scan
  // on every open.
  return Format("C:\\TRBENCH%d", static_cast<int>(BENCH_GETPID()));
#else
  const char* tmp = std::getenv("TMPDIR");
  return Format("%s/trlog-bench-%d", tmp && *tmp ? tmp : "/tmp",
                static_cast<int>(BENCH_GETPID()));
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (!options.plain_split.empty()) {
    PlainSplitter plain(options.plain_split, options.tag_counts.front(),
                        options.plain_streams);
    return plain.Run() ? 0 : 1;
  }
  const std::string scratch =
      options.dir.empty() ? DefaultScratch() : options.dir;
  RemoveTree(scratch);
  MakeDirectoryOrFail(scratch);
#ifdef _WIN32
  g_discard_path = Join(scratch, "DISCARD.TXT");
#endif
  const auto wants = [&](const char* part) {
    return options.only.empty() || options.only == part;
  };
  const Clock::time_point start = Clock::now();

  if (wants("record")) BenchRecordData(options, scratch);
  if (wants("split")) {
    // Small records: 32 to 48 data bytes; large ones: 4000 to 4192.
    struct Kind {
      const char* name;
      const char* code;
      std::uint32_t length, spread;
      double mib;
      int reps;
      bool damaged;
    } kinds[] = {
        {"small records, sound", "SMALLOK", 40, 8, options.small_size_mib,
         options.small_reps, false},
        {"small records, 1% damaged", "SMALLBAD", 40, 8,
         options.small_size_mib, options.small_reps, true},
        {"large records, sound", "LARGEOK", 4096, 96, options.size_mib,
         options.reps, false},
        {"large records, 1% damaged", "LARGEBAD", 4096, 96, options.size_mib,
         options.reps, true},
    };
    for (const Kind& kind : kinds) {
      Progress(std::string("split: ") + kind.name);
      const Recording recording = MakeRecording(
          kind.name, kind.length, kind.spread, kind.mib, kind.damaged);
      BenchSplitOf(scratch, recording, kind.code, kind.reps);
    }
  }
  if (wants("trc") && !options.trc.empty()) BenchTrc(options, scratch);
  if (wants("targets") && !options.trc.empty()) BenchTargets(options, scratch);
  if (wants("parallel") && !options.trc.empty()) {
    BenchParallel(options, scratch);
  }
  RemoveTree(scratch);

  const double total =
      std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%s%s(split recordings of %.1f MiB of small records, median of "
              "%d run%s, and %.1f MiB of large records, median of %d run%s; "
              "%.0f s in all)\n\n",
              options.label.c_str(), options.label.empty() ? "" : " ",
              options.small_size_mib, options.small_reps,
              options.small_reps == 1 ? "" : "s", options.size_mib,
              options.reps, options.reps == 1 ? "" : "s", total);
  if (!g_mismatches.empty()) {
    std::printf("**FAILED: outputs differ.** The figures below compare work "
                "that did not make the same files:\n\n");
    for (const std::string& mismatch : g_mismatches) {
      std::printf("- %s\n", mismatch.c_str());
    }
    std::printf("\n");
  }
  std::printf("| case | library | floor | ratio | spread of single runs | "
              "note |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Row& row : g_rows) {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", row.name.c_str(),
                row.library.c_str(), row.floor.c_str(), row.ratio.c_str(),
                row.spread.c_str(), row.note.c_str());
  }
  return g_mismatches.empty() ? 0 : 1;
}
