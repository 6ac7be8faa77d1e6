// trc export: a recording as an asciicast v2 file, which asciinema plays.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "console.h"
#include "json.h"
#include "output_target.h"
#include "record_time.h"
#include "recording_command.h"
#include "recording_reader.h"
#include "text_encoding.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc export FILE|- --format asciicast [--encoding gbk|utf-8]\n"
    "                  [--width W] [--height H] [--output OUT [--overwrite]]\n"
    "\n"
    "Converts a recording into an asciicast v2 file: a header line with the\n"
    "version 2, the width, the height and the start time (the header line's\n"
    "TIME, which is UTC+8, as a Unix timestamp), then one event line per\n"
    "record: [seconds, \"o\", data] for received (R) data, [seconds, \"i\",\n"
    "data] for sent (S) data. Seconds count from the start time and come\n"
    "from the record's minute and second; a minute:second earlier than the\n"
    "one before means the hour moved on. Play it with 'asciinema play OUT'.\n"
    "FILE '-' is standard input.\n"
    "\n"
    "Options:\n"
    "  --format asciicast  the output format (the only one so far)\n"
    "  --encoding E        the encoding of the recorded data: gbk (code page\n"
    "                      936, the default) or utf-8; bytes that are no\n"
    "                      character of it become U+FFFD\n"
    "  --width W           terminal columns in the header (1 to 10000,\n"
    "                      default 80)\n"
    "  --height H          terminal rows in the header (1 to 10000,\n"
    "                      default 24)\n"
    "  -o, --output OUT    write to OUT instead of standard output; OUT is\n"
    "                      written whole or not at all, and never the\n"
    "                      recording being read\n"
    "  --overwrite         replace OUT when it exists (refused otherwise)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Exit status: 0 done, 1 done but the recording holds damage (see\n"
    "trc list), 2 it cannot be read, OUT cannot be written or is refused, or\n"
    "wrong usage; 130 stopped by Ctrl+C, OUT left as it was.\n";

// The most columns or rows a terminal is given.
constexpr double kMostCells = 10000;

class CastWriter : public EntryHandler {
 public:
  CastWriter(std::FILE* out, Encoding encoding, const RecordClock& clock)
      : out_(out), converter_(encoding), clock_(clock) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (StopRequested()) return false;
    if (!entry.has_record) return true;
    last_seconds_ =
        clock_.SecondsAt(entry.minute.c_str(), entry.second.c_str());
    if (entry.damage.dropped) return true;
    // Each tag and direction is a stream of its own: a character cut
    // between two of its records is completed by the later one. Only the
    // streams with such a character keep anything between records.
    text_.clear();
    const auto stream = std::make_pair(entry.tag, entry.direction);
    auto carried = carries_.find(stream);
    if (carried != carries_.end()) {
      converter_.SwapCarry(&carried->second);
      carries_.erase(carried);
    }
    converter_.Convert(entry.data.data(), entry.data.size(), &text_);
    if (converter_.HasCarry()) converter_.SwapCarry(&carries_[stream]);
    return WriteEvent(last_seconds_, entry.direction == "S", text_);
  }

  // Characters left incomplete at the end, as U+FFFD.
  bool Finish() {
    for (auto& stream : carries_) {
      converter_.SwapCarry(&stream.second);
      text_.clear();
      converter_.Finish(&text_);
      if (!WriteEvent(last_seconds_, stream.first.second == "S", text_)) {
        return false;
      }
    }
    return true;
  }

 private:
  bool WriteEvent(std::int64_t seconds, bool sent, const std::string& text) {
    // One buffer, grown to the longest line, holds each line.
    const std::size_t most = 48 + JsonStringCapacity(text.size());
    if (line_.size() < most) line_.resize(most);
    char* to = line_.data();
    to += std::snprintf(to, 48, "[%lld.0, \"%c\", ",
                        static_cast<long long>(seconds), sent ? 'i' : 'o');
    to += WriteJsonString(text.data(), text.size(), to);
    *to++ = ']';
    *to++ = '\n';
    const std::size_t length = static_cast<std::size_t>(to - line_.data());
    return std::fwrite(line_.data(), 1, length, out_) == length;
  }

  std::FILE* out_;
  TextConverter converter_;
  RecordClock clock_;
  // The bytes carried by each stream that has any, by tag and direction.
  std::map<std::pair<std::string, std::string>, std::string> carries_;
  std::int64_t last_seconds_ = 0;
  std::string text_;
  std::vector<char> line_;
};

}  // namespace
}  // namespace trc

int RunExport(int argc, char** argv) {
  using namespace trc;
  const char* command = "export";
  Arguments arguments;
  int status = 0;
  if (!StartFileCommand(argc, argv, command, kHelp,
                        {{"--format", true},
                         {"--encoding", true},
                         {"--width", true},
                         {"--height", true},
                         {"--output", true, "-o"},
                         {"--overwrite", false}},
                        &arguments, &status)) {
    return status;
  }
  if (!arguments.Has("--format")) {
    return UsageError(command, "--format asciicast is needed");
  }
  if (arguments.Value("--format") != "asciicast") {
    return UsageError(command, "unknown format '" +
                                   arguments.Value("--format") +
                                   "' (only asciicast)");
  }
  Encoding encoding = Encoding::kGbk;
  if (arguments.Has("--encoding") &&
      !ParseEncoding(arguments.Value("--encoding"), &encoding)) {
    return UsageError(command, "unknown encoding '" +
                                   arguments.Value("--encoding") +
                                   "' (gbk or utf-8)");
  }
  double width = 80, height = 24;
  if (arguments.Has("--width") &&
      !ParseNumber(arguments.Value("--width"), false, 1, true, kMostCells,
                   &width)) {
    return UsageError(command, "--width takes a whole number from 1 to 10000");
  }
  if (arguments.Has("--height") &&
      !ParseNumber(arguments.Value("--height"), false, 1, true, kMostCells,
                   &height)) {
    return UsageError(command,
                      "--height takes a whole number from 1 to 10000");
  }

  const std::string& path = arguments.operands[0];
  Recording recording;
  std::string note;
  if (!OpenRecording(command, path, &recording, &note, &status)) {
    return status;
  }

  OutputTarget target;
  std::string error;
  if (!target.Open(arguments.Value("--output", "-"), {path},
                   arguments.Has("--overwrite"), &error)) {
    return Fail(command, error, 2);
  }
  std::FILE* out = target.stream();

  // Without a time in the header line the events count from the first
  // record, and the header has no timestamp.
  trlog::platform::CalendarTime start = {};
  const bool timed = ParseHeaderTime(recording.header().text, &start);
  std::string header =
      "{\"version\": 2, \"width\": " +
      std::to_string(static_cast<long long>(width)) +
      ", \"height\": " + std::to_string(static_cast<long long>(height));
  if (timed) {
    header += ", \"timestamp\": " + std::to_string(UnixTimeOfUtc8(start));
  }
  header += "}\n";
  std::fwrite(header.data(), 1, header.size(), out);

  CastWriter writer(
      out, encoding,
      timed ? RecordClock(start.minute, start.second) : RecordClock());
  // Ctrl+C ends the export without leaving a part of OUT behind.
  if (!target.is_standard_output()) CatchStopRequests();
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &writer);
  if (StopRequested()) {
    return Fail(command, "stopped: '" + arguments.Value("--output") +
                             "' was not written", 130);
  }
  if (summary.stopped || !writer.Finish()) {
    return Fail(command, target.WriteFailure(), 2);
  }
  if (!target.Commit(&error)) return Fail(command, error, 2);
  return ScanStatus(command, path, summary, note);
}
