// trc info: a summary of each recording: its layout and scrambling, when it
// began and how long it runs, its records and bytes per tag and direction,
// and the damage met.
#include <cstdio>
#include <string>
#include <utility>

#include "cli/arguments.h"
#include "commands/commands.h"
#include "cli/console.h"
#include "cli/file_jobs.h"
#include "read/record_time.h"
#include "read/open_recording.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"
#include "read/stream_table.h"
#include "read/text_encoding.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc info FILE... [-j N]\n"
    "\n"
    "Says of each recording (or output of trc split that holds records):\n"
    "what it is and whether it is scrambled, the start time of its header\n"
    "line (UTC+8), the time from its first record to its last, how many\n"
    "records and data bytes it holds per tag and direction, the terminal's\n"
    "size and encoding where trc record stored them, and how much damage\n"
    "was met (trc list shows where). Nothing is written beside it.\n"
    "\n"
    "Options:\n"
    "  -j, --jobs N\n"
    "              read N FILEs at once (default: one per processor); they\n"
    "              are shown in their order, a blank line between, each\n"
    "              once however often it is named\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: the highest of the recordings': 0 sound, 1 damage, 2 one\n"
    "cannot be read, or wrong usage.\n";

std::string Plural(long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

struct Stream {
  long long records = 0;
  long long bytes = 0;
};

class Summary : public EntryHandler {
 public:
  explicit Summary(const RecordClock& clock) : clock_(clock) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (entry.damage.Any()) ++damaged_;
    if (!entry.has_record) return true;
    // Session facts describe the terminal; they are not the session's data.
    SessionFacts facts;
    if (IsSessionFacts(entry) && ParseSessionFacts(entry.data, &facts)) {
      TakeFacts(facts);
      return true;
    }
    const std::int64_t seconds =
        clock_.SecondsAt(entry.minute.c_str(), entry.second.c_str());
    if (records_ == 0) first_ = seconds;
    last_ = seconds;
    ++records_;
    if (entry.damage.dropped) return true;
    Stream& stream = streams_.At(entry.tag, entry.direction);
    ++stream.records;
    const long long bytes = entry.damage.wrong_length
                                ? entry.damage.real_length
                                : entry.length;
    stream.bytes += bytes;
    bytes_ += bytes;
    return true;
  }

  long long records() const { return records_; }
  long long bytes() const { return bytes_; }
  long long damaged() const { return damaged_; }
  std::int64_t span() const { return last_ - first_; }
  // The terminal as the facts records tell it; empty when they do not.
  std::string Terminal() const {
    std::string text;
    if (sizes_ > 0) {
      text = Size(first_columns_, first_rows_) + " at the start";
      if (sizes_ > 1) {
        text += ", " + Plural(sizes_ - 1, "resize") + " (last " +
                Size(last_columns_, last_rows_) + ")";
      }
    }
    if (!encoding_.empty()) {
      text += (text.empty() ? "" : ", ") + ("encoding " + encoding_);
    }
    return text;
  }
  StreamTable<Stream>& streams() { return streams_; }

 private:
  static std::string Size(int columns, int rows) {
    return std::to_string(columns) + "x" + std::to_string(rows);
  }
  void TakeFacts(const SessionFacts& facts) {
    if (encoding_.empty() && !facts.encoding.empty()) {
      encoding_ = Printable(facts.encoding);
    }
    if (facts.columns == 0 || facts.rows == 0) return;
    if (sizes_++ == 0) {
      first_columns_ = facts.columns;
      first_rows_ = facts.rows;
    }
    last_columns_ = facts.columns;
    last_rows_ = facts.rows;
  }

  RecordClock clock_;
  long long sizes_ = 0;
  int first_columns_ = 0;
  int first_rows_ = 0;
  int last_columns_ = 0;
  int last_rows_ = 0;
  std::string encoding_;
  long long records_ = 0;
  long long bytes_ = 0;
  long long damaged_ = 0;
  std::int64_t first_ = 0;
  std::int64_t last_ = 0;
  StreamTable<Stream> streams_;  // small entries: there may be many tags
};

std::string Duration(std::int64_t seconds) {
  char text[64];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s",
                  static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
  } else if (seconds >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s",
                  static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
  }
  return text;
}

// Says what one file holds; returns its exit status.
int Describe(const char* command, const std::string& path) {
  Recording recording;
  std::string note;
  int status = 0;
  if (!OpenRecording(command, path, &recording, &note, &status, false)) {
    return status;
  }
  trlog::reading::CalendarTime start = {};
  const bool timed = ParseHeaderTime(recording.header().text, &start);
  Summary summary(timed ? RecordClock(start.minute, start.second)
                        : RecordClock());
  // Only the data of session facts is read; a long damaged stretch is
  // handed on in pieces.
  ScanOptions options;
  options.keep_data = false;
  options.keep_tag = kFactsTag;
  const ScanSummary scan =
      recording.Scan(recording.records_start(), options, &summary);

  std::fprintf(Out(), "%s\n", path.c_str());
  if (recording.layout() == Layout::kTagRecords) {
    std::fprintf(Out(), "  kind:       tag file of a split (unscrambled)\n");
  } else {
    std::fprintf(Out(), "  kind:       recording, %s\n",
                !recording.header().flag_found ? "no ENCRYPT= flag (read as "
                                                 "unscrambled)"
                : recording.scrambled()        ? "scrambled (ENCRYPT=1)"
                                               : "not scrambled");
  }
  if (timed) {
    std::fprintf(Out(), "  started:    %04d-%02d-%02d %02d:%02d:%02d (UTC+8)\n",
                start.year, start.month, start.day, start.hour, start.minute,
                start.second);
  } else {
    std::fprintf(Out(), "  started:    unknown (no TIME= in the header line)\n");
  }
  if (summary.records() > 0) {
    std::fprintf(Out(), "  runs for:   %s, from the first record to the last\n",
                Duration(summary.span()).c_str());
  }
  std::fprintf(Out(), "  records:    %s, %s of data\n",
              Plural(summary.records(), "record").c_str(),
              Plural(summary.bytes(), "byte").c_str());
  summary.streams().ForEachInOrder([](const std::string& tag_bytes,
                                       const std::string& direction,
                                       const Stream& stream) {
    const std::string tag = tag_bytes.empty() ? "(none)" : Printable(tag_bytes);
    std::fprintf(Out(), "    tag %-6s %s  %s, %s\n", tag.c_str(),
                Printable(direction).c_str(),
                Plural(stream.records, "record").c_str(),
                Plural(stream.bytes, "byte").c_str());
    return true;
  });
  const std::string terminal = summary.Terminal();
  std::fprintf(Out(), "  terminal:   %s\n",
              terminal.empty() ? "not recorded" : terminal.c_str());
  if (summary.damaged() == 0) {
    std::fprintf(Out(), "  damage:     none\n");
  } else {
    std::fprintf(Out(), "  damage:     %s (see trc list %s)\n",
                Plural(summary.damaged(), "damaged place").c_str(),
                path.c_str());
  }
  return ScanStatus(command, path, scan, note);
}

}  // namespace
}  // namespace trc

int RunInfo(int argc, char** argv) {
  using namespace trc;
  const char* command = "info";
  Arguments arguments;
  int status = 0;
  SeveralFiles several;
  several.run = RunInfo;
  several.heading = Heading::kBlankLine;
  if (!StartFilesCommand(argc, argv, command, kHelp, {}, several, &arguments,
                         &status)) {
    return status;
  }
  UseUtf8Console();
  return Describe(command, arguments.operands[0]);
}
