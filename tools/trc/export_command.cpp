// trc export: a recording as an asciicast v2 file, which asciinema plays.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "console.h"
#include "json.h"
#include "record_time.h"
#include "recording_command.h"
#include "recording_reader.h"
#include "text_encoding.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc export FILE --format asciicast [--encoding gbk|utf-8]\n"
    "                  [--width W] [--height H] [--output OUT]\n"
    "\n"
    "Converts a recording into an asciicast v2 file: a header line with the\n"
    "version 2, the width, the height and the start time (the header line's\n"
    "TIME, which is UTC+8, as a Unix timestamp), then one event line per\n"
    "record: [seconds, \"o\", data] for received (R) data, [seconds, \"i\",\n"
    "data] for sent (S) data. Seconds count from the start time and come\n"
    "from the record's minute and second; a minute:second earlier than the\n"
    "one before means the hour moved on. Play it with 'asciinema play OUT'.\n"
    "\n"
    "Options:\n"
    "  --format asciicast  the output format (the only one so far)\n"
    "  --encoding E        the encoding of the recorded data: gbk (code page\n"
    "                      936, the default) or utf-8; bytes that are no\n"
    "                      character of it become U+FFFD\n"
    "  --width W           terminal columns in the header (default 80)\n"
    "  --height H          terminal rows in the header (default 24)\n"
    "  --output OUT        write to OUT instead of standard output\n"
    "  -h, --help          show this help\n"
    "\n"
    "Exit status: 0 done, 1 done but the recording holds damage (see\n"
    "trc list), 2 it cannot be read, OUT cannot be written, or wrong usage.\n";

class CastWriter : public EntryHandler {
 public:
  CastWriter(std::FILE* out, Encoding encoding, const RecordClock& clock)
      : out_(out), encoding_(encoding), clock_(clock) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (!entry.has_record) return true;
    last_seconds_ =
        clock_.SecondsAt(entry.minute.c_str(), entry.second.c_str());
    if (entry.damage.dropped) return true;
    // Each tag and direction is a stream of its own: a character cut
    // between two of its records is completed by the later one.
    TextConverter& converter = ConverterOf(entry.tag, entry.direction);
    if (entry.data_source == nullptr) {
      text_.clear();
      converter.Convert(entry.data.data(), entry.data.size(), &text_);
      return WriteEvent(last_seconds_, entry.direction == "S", text_);
    }
    // Data too long to hold is converted and written a piece at a time,
    // into the same one event line.
    if (!WriteEventStart(last_seconds_, entry.direction == "S")) return false;
    const bool written =
        entry.ForEachPiece([&](const char* bytes, std::size_t count) {
          text_.clear();
          converter.Convert(bytes, count, &text_);
          return WriteEventText(text_);
        });
    return written && std::fwrite("\"]\n", 1, 3, out_) == 3;
  }

  // Characters left incomplete at the end, as U+FFFD.
  bool Finish() {
    for (auto& stream : converters_) {
      if (!stream.second->HasCarry()) continue;
      text_.clear();
      stream.second->Finish(&text_);
      if (!WriteEvent(last_seconds_, stream.first.second == "S", text_)) {
        return false;
      }
    }
    return true;
  }

 private:
  TextConverter& ConverterOf(const std::string& tag,
                             const std::string& direction) {
    std::unique_ptr<TextConverter>& converter =
        converters_[std::make_pair(tag, direction)];
    if (!converter) converter.reset(new TextConverter(encoding_));
    return *converter;
  }

  bool WriteEventStart(std::int64_t seconds, bool sent) {
    char start[48];
    const int length =
        std::snprintf(start, sizeof start, "[%lld.0, \"%c\", \"",
                      static_cast<long long>(seconds), sent ? 'i' : 'o');
    return std::fwrite(start, 1, static_cast<std::size_t>(length), out_) ==
           static_cast<std::size_t>(length);
  }

  // Text inside the event's string, escaped, without the quotes.
  bool WriteEventText(const std::string& text) {
    const std::size_t most = JsonStringCapacity(text.size());
    if (line_.size() < most) line_.resize(most);
    const std::size_t length =
        WriteJsonString(text.data(), text.size(), line_.data()) - 2;
    return std::fwrite(line_.data() + 1, 1, length, out_) == length;
  }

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
  Encoding encoding_;
  RecordClock clock_;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<TextConverter>>
      converters_;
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
                         {"--output", true}},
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
      !ParseNumber(arguments.Value("--width"), false, 0, false, &width)) {
    return UsageError(command, "--width takes a whole number above 0");
  }
  if (arguments.Has("--height") &&
      !ParseNumber(arguments.Value("--height"), false, 0, false, &height)) {
    return UsageError(command, "--height takes a whole number above 0");
  }

  const std::string& path = arguments.operands[0];
  Recording recording;
  std::string note;
  if (!OpenRecording(command, path, &recording, &note, &status)) {
    return status;
  }

  std::FILE* out = stdout;
  const std::string output = arguments.Value("--output");
  if (arguments.Has("--output")) {
    out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
      return Fail(command, "cannot write '" + output + "'", 2);
    }
  }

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
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &writer);
  bool written = !summary.stopped && writer.Finish();
  written = std::fflush(out) == 0 && written;
  if (out != stdout) written = std::fclose(out) == 0 && written;
  if (!written) {
    return Fail(command,
                out == stdout ? std::string("cannot write to standard output")
                              : "cannot write '" + output + "'",
                2);
  }
  return ScanStatus(command, path, summary, note);
}
