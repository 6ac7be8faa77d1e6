// trc split: the library's own split of a recording (TrSplitFile), with its
// outputs kept open while it runs, and a report of what it did.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "console.h"
#include "files/error_log.h"
#include "files/path_derivation.h"
#include "platform/platform.h"
#include "split/output_files.h"
#include "split/output_writers.h"
#include "split/record_layout.h"
#include "split/record_sink.h"
#include "split/split_entry.h"
#include "text_encoding.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc split FILE [--mode tag|stream|plain]\n"
    "\n"
    "Splits a recording exactly as the library's TrSplitFile does, into a\n"
    "directory named after the recording beside it, and says where the\n"
    "outputs went, how many records were written and which problems were\n"
    "logged to LogonError.txt beside the recording.\n"
    "\n"
    "Options:\n"
    "  --mode tag     one file of records per tag, NAME_TAG.trc (split mode\n"
    "                 0, the default)\n"
    "  --mode stream  the raw data of each tag and direction,\n"
    "                 NAME_TAG_DIRECTION.trc (split mode 1)\n"
    "  --mode plain   one descrambled copy, NAME.trc, of a scrambled\n"
    "                 recording (split mode 2)\n"
    "  -h, --help     show this help\n"
    "\n"
    "Outputs are appended to, as the library appends to them, when the\n"
    "recording is split again. On a terminal a progress bar is shown on\n"
    "standard error for large recordings.\n"
    "\n"
    "Exit status: 0 split, 2 the recording cannot be read (missing, cannot\n"
    "be opened, no header line) or wrong usage.\n";

// Recordings from this size on take long enough to show progress.
constexpr std::int64_t kProgressFrom = 4 * 1024 * 1024;

bool ParseMode(const std::string& text, int* mode) {
  static const char* const kNames[] = {"tag", "stream", "plain"};
  for (int i = 0; i < 3; ++i) {
    if (text == kNames[i] || text == std::to_string(i)) {
      *mode = i;
      return true;
    }
  }
  return false;
}

const char* ModeName(int mode) {
  return mode == 0 ? "tag" : mode == 1 ? "stream" : "plain";
}

// A bar on standard error that redraws only when a tenth of a percent more
// of the recording has been read.
class ProgressBar {
 public:
  ProgressBar(std::int64_t total, bool shown) : total_(total), shown_(shown) {}

  void Update(std::int64_t done) {
    if (!shown_ || total_ <= 0) return;
    const int permille = static_cast<int>(done * 1000 / total_);
    if (permille == permille_) return;
    permille_ = permille;
    const int filled = permille * kWidth / 1000;
    std::fprintf(stderr, "\r[%.*s%*s] %3d.%d%%", filled,
                 "########################################", kWidth - filled,
                 "", permille / 10, permille % 10);
    std::fflush(stderr);
  }

  void Clear() {
    if (!shown_ || permille_ < 0) return;
    std::fprintf(stderr, "\r%*s\r", kWidth + 10, "");
    std::fflush(stderr);
  }

 private:
  static constexpr int kWidth = 40;
  std::int64_t total_;
  bool shown_;
  int permille_ = -1;
};

// Hears of everything the split did: which output each record went to,
// records taken back, and every message logged.
class SplitObserver : public trlog::RecordSink {
 public:
  struct Output {
    std::string tag;
    std::string direction;
    std::string name;
    long long records;
  };

  SplitObserver(const char* source, trlog::OutputKind kind,
                ProgressBar* progress)
      : source_(source), kind_(kind), progress_(progress) {}

  bool TakeRecord(const trlog::ScannedRecord& record) override {
    ++OutputOf(record).records;
    ++records_;
    progress_->Update(record.offset);
    return true;
  }

  bool WithdrawRecord(const trlog::ScannedRecord& record) override {
    --OutputOf(record).records;
    --records_;
    return true;
  }

  void Report(trlog::Problem, int, int, const char* message) override {
    messages_.push_back(message);
  }

  const std::vector<Output>& outputs() const { return outputs_; }
  long long records() const { return records_; }
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  // Outputs are few, so a look along the list is enough.
  Output& OutputOf(const trlog::ScannedRecord& record) {
    const bool by_tag = kind_ != trlog::OutputKind::kDescrambledCopy;
    const bool by_direction = kind_ == trlog::OutputKind::kDirectionStream;
    for (Output& output : outputs_) {
      if ((!by_tag || output.tag == record.tag) &&
          (!by_direction || output.direction == record.direction)) {
        return output;
      }
    }
    char name[trlog::kPathBufferSize];
    if (!trlog::FormatOutputName(name, kind_, source_, record.tag,
                                 record.direction)) {
      name[0] = '\0';
    }
    outputs_.push_back({record.tag, record.direction, name, 0});
    return outputs_.back();
  }

  const char* source_;
  trlog::OutputKind kind_;
  ProgressBar* progress_;
  std::vector<Output> outputs_;
  long long records_ = 0;
  std::vector<std::string> messages_;
};

// A message of the error log as one line of UTF-8.
std::string Shown(const std::string& message) {
  std::string text = GbkToUtf8(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// The path as the library takes it. A bare file name would be looked for
// in the default recording directory, so it is named in the current one.
std::string LibraryPath(std::string path) {
  const char separator = trlog::platform::PathSeparator();
#ifdef _WIN32
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const bool has_drive = path.size() >= 2 && path[1] == ':';
#else
  const bool has_drive = false;
#endif
  if (!has_drive &&
      trlog::FindLastCharacter(path.c_str(), separator) == nullptr) {
    path = std::string(".") + separator + path;
  }
  return path;
}

std::int64_t FileSize(const std::string& path) {
  trlog::platform::OpenOptions options;
  options.access = trlog::platform::Access::Read;
  trlog::platform::File file(trlog::platform::OpenFile(path.c_str(), options));
  std::int64_t size = 0;
  if (!file.IsOpen() ||
      !trlog::platform::SeekFile(file.Handle(), 0,
                                 trlog::platform::SeekFrom::End, &size)) {
    return 0;
  }
  return size;
}

}  // namespace
}  // namespace trc

int RunSplit(int argc, char** argv) {
  using namespace trc;
  const char* command = "split";
  Arguments arguments;
  int status = 0;
  if (!StartFileCommand(argc, argv, command, kHelp, {{"--mode", true}},
                        &arguments, &status)) {
    return status;
  }
  int mode = 0;
  if (arguments.Has("--mode") && !ParseMode(arguments.Value("--mode"), &mode)) {
    return UsageError(command, "--mode takes tag, stream or plain, not '" +
                                   arguments.Value("--mode") + "'");
  }
  UseUtf8Console();

  const std::string given = LibraryPath(arguments.operands[0]);
  // The library upper-cases the path in place on Windows.
  std::vector<char> source(given.begin(), given.end());
  source.push_back('\0');
  char log_directory[trlog::kPathBufferSize];
  if (!trlog::ParseFilePath(log_directory, given.c_str(),
                            trlog::kSourceDirectory)) {
    return Fail(
        command,
        "the path '" + arguments.operands[0] + "' is too long for the library",
        2);
  }

  const std::int64_t size = FileSize(given);
  ProgressBar progress(size, size >= kProgressFrom && IsTerminal(stderr));
  const trlog::OutputKind kind = trlog::OutputKindOfSplitMode(mode);
  SplitObserver observer(source.data(), kind, &progress);
  int result;
  {
    // The outputs stay open for the split and are closed before the report.
    trlog::KeepingOutputFiles files;
    result = trlog::SplitFile(source.data(), mode, &files, &observer);
  }
  progress.Clear();

  const std::string log = std::string(log_directory) + trlog::kErrorLogName;
  if (result == 0) {
    std::string what = "cannot split '" + arguments.operands[0] + "'";
    for (const std::string& message : observer.messages()) {
      what += ": " + Shown(message);
    }
    return Fail(command, what, 2);
  }

  char output_directory[trlog::kPathBufferSize];
  trlog::ParseFilePath(output_directory, source.data(),
                       trlog::kOutputDirectory);
  const std::size_t directory_length = std::strlen(output_directory);
  std::printf("Split %s (mode %s)", source.data(), ModeName(mode));
  if (observer.outputs().empty()) {
    std::printf(": no output written\n");
  } else {
    std::printf(" into %s\n", output_directory);
    for (const SplitObserver::Output& output : observer.outputs()) {
      const std::string& name = output.name;
      const bool inside =
          name.compare(0, directory_length, output_directory) == 0;
      std::printf("  %s: %lld record%s\n",
                  inside ? name.c_str() + directory_length : name.c_str(),
                  output.records, output.records == 1 ? "" : "s");
    }
  }
  std::printf("%lld record%s written\n", observer.records(),
              observer.records() == 1 ? "" : "s");
  if (!observer.messages().empty()) {
    std::printf("Logged to %s:\n", log.c_str());
    for (const std::string& message : observer.messages()) {
      std::printf("  %s\n", Shown(message).c_str());
    }
  }
  std::fflush(stdout);
  return 0;
}
