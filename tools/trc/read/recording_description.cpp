// trc info's descriptions of recordings: the whole one, in text or JSON,
// and the one line of --brief, with the workers that read them.
#include "read/recording_description.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/escaped_text.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/file_jobs.h"
#include "cli/json.h"
#include "os/file_system.h"
#include "read/clock_text.h"
#include "read/open_recording.h"
#include "read/record_time.h"
#include "read/recording_reader.h"
#include "read/recording_walk.h"
#include "read/session_facts.h"
#include "read/session_summary.h"
#include "read/stream_table.h"
#include "read/text_encoding.h"
#include "read/true_time.h"

namespace trc {
namespace {

std::string Plural(long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Size(int columns, int rows) {
  return std::to_string(columns) + "x" + std::to_string(rows);
}

// The terminal as the facts records tell it; empty when they do not.
std::string Terminal(const SessionSummary& s) {
  std::string text;
  if (s.sizes > 0) {
    text = Size(s.first_columns, s.first_rows) + " at the start";
    if (s.sizes > 1) {
      text += ", " + Plural(s.sizes - 1, "resize") + " (last " +
              Size(s.last_columns, s.last_rows) + ")";
    }
  }
  if (!s.encoding.empty()) {
    text += (text.empty() ? "" : ", ") + ("encoding " + s.encoding);
  }
  return text;
}

// A UTC+8 date and time to the millisecond.
std::string ExactText(std::int64_t unix_ms) {
  char ms[8];
  std::snprintf(ms, sizeof ms, ".%03d",
                static_cast<int>(((unix_ms % 1000) + 1000) % 1000));
  return Utc8DateTimeText(unix_ms) + ms;
}

// A fact shown on one line: control bytes as the facts escape them.
std::string Shown(const std::string& fact) {
  return GbkToUtf8(EscapeFact(fact));
}

std::int64_t SpanSeconds(const RecordingTimes& times) {
  return times.has_records ? (times.last.ms - times.first.ms) / 1000 : 0;
}

// The time from the first record to the last, in ms; known to the
// millisecond only where both records' times are exact (trc's time
// facts), else to the second of their heads. An uncertain one is the
// least it can be, in whole seconds.
std::int64_t SpanMs(const RecordingTimes& times) {
  if (!times.last.certain) return SpanSeconds(times) * 1000;
  return times.has_records ? times.last.ms - times.first.ms : 0;
}

bool SpanExact(const RecordingTimes& times) {
  return times.has_records && times.first.exact && times.last.exact;
}

// Whether the session's end was recorded: "recorded", "missing" where trc
// record's facts have no end (cut short, or still recording), and "-" for
// a recording without facts, which says nothing of its end.
const char* EndMark(const SessionSummary& s) {
  return s.has_end ? "recorded" : s.facts > 0 ? "missing" : "-";
}

struct Read {
  bool opened = false;
  int status = 0;
  std::string note;
  Recording recording;
  SessionSummary summary;
};

// Opens and reads one FILE; false when it cannot be read (said already).
bool ReadOne(const char* command, const std::string& path, Read* read) {
  if (!OpenRecording(command, path, &read->recording, &read->note,
                     &read->status, false)) {
    return false;
  }
  read->opened = true;
  ReadSessionSummary(read->recording, &read->summary);
  return true;
}

std::string KindText(const Recording& recording) {
  if (recording.layout() == Layout::kTagRecords) {
    return "tag file of a split (unscrambled)";
  }
  return std::string("recording, ") +
         (!recording.header().flag_found
              ? "no ENCRYPT= flag (read as unscrambled)"
          : recording.scrambled() ? "scrambled (ENCRYPT=1)"
                                  : "not scrambled");
}

void DescribeText(const std::string& path, const Read& read) {
  const Recording& recording = read.recording;
  const SessionSummary& s = read.summary;
  const RecordingTimes& times = s.times;
  std::fprintf(Out(), "%s\n", EscapedPath(path).c_str());
  std::fprintf(Out(), "  kind:       %s\n", KindText(recording).c_str());
  if (times.has_clock) {
    std::fprintf(Out(), "  started:    %s (UTC+8)\n",
                 Utc8DateTimeText(times.start_unix_ms).c_str());
  } else {
    std::fprintf(Out(), "  started:    unknown (no TIME= in the header line)\n");
  }
  if (times.has_records) {
    if (!times.last.certain) {
      std::fprintf(Out(),
                   "  runs for:   uncertain: at least %s, from the first record "
                   "to the last\n",
                   DurationText(SpanSeconds(times)).c_str());
    } else {
      // Heads keep whole seconds: a span between them is only about so.
      const std::string span =
          SpanExact(times)
              ? DurationTenthsText(SpanMs(times))
              : "about " + DurationText((SpanMs(times) + 500) / 1000);
      std::fprintf(Out(), "  runs for:   %s, from the first record to the last\n",
                   span.c_str());
    }
  }
  if (!times.duration_certain()) {
    std::fprintf(Out(), "  times:      uncertain from offset %lld: %s\n",
                 static_cast<long long>(times.uncertain_from),
                 times.uncertain_why.c_str());
  }
  if (s.has_end) {
    std::string ended = ExactText(s.end_ms) + " (UTC+8)";
    if (s.has_exit) ended += ", exit status " + std::to_string(s.exit_status);
    std::fprintf(Out(), "  ended:      %s\n", ended.c_str());
  } else if (s.facts > 0) {
    std::fprintf(Out(),
                 "  ended:      not recorded (cut short, or still recording)\n");
  }
  if (s.has_command) {
    std::fprintf(Out(), "  command:    %s\n", Shown(s.command).c_str());
  }
  if (s.has_user || s.has_host) {
    std::string who = s.has_user ? Shown(s.user) : std::string("unknown user");
    if (s.has_host) who += " on " + Shown(s.host);
    std::fprintf(Out(), "  user:       %s\n", who.c_str());
  }
  if (s.has_cwd) {
    std::fprintf(Out(), "  directory:  %s\n", Shown(s.cwd).c_str());
  }
  std::fprintf(Out(), "  records:    %s, %s of data\n",
               Plural(s.records, "record").c_str(),
               Plural(s.bytes, "byte").c_str());
  const_cast<StreamTable<StreamCount>&>(s.streams)
      .ForEachInOrder([](const std::string& tag_bytes,
                         const std::string& direction,
                         const StreamCount& stream) {
        const std::string tag =
            tag_bytes.empty() ? "(none)" : Printable(tag_bytes);
        std::fprintf(Out(), "    tag %-6s %s  %s, %s\n", tag.c_str(),
                     Printable(direction).c_str(),
                     Plural(stream.records, "record").c_str(),
                     Plural(stream.bytes, "byte").c_str());
        return true;
      });
  const std::string terminal = Terminal(s);
  std::fprintf(Out(), "  terminal:   %s\n",
               terminal.empty() ? "not recorded" : terminal.c_str());
  if (s.damaged == 0) {
    std::fprintf(Out(), "  damage:     none\n");
  } else {
    std::fprintf(Out(), "  damage:     %s (see trc list %s)\n",
                 Plural(s.damaged, "damaged place").c_str(),
                 EscapedPath(path).c_str());
  }
}

void AddKey(std::string* line, const char* key) {
  if (line->size() > 1) *line += ", ";
  *line += "\"";
  *line += key;
  *line += "\": ";
}

void AddText(std::string* line, const char* key, bool has,
             const std::string& text) {
  AddKey(line, key);
  if (has) {
    AppendJsonString(line, GbkToUtf8(text));
  } else {
    *line += "null";
  }
}

void AddNumber(std::string* line, const char* key, bool has, long long value) {
  AddKey(line, key);
  *line += has ? std::to_string(value) : std::string("null");
}

// The tags of the session's records, in order, each once.
std::vector<std::string> TagsOf(const SessionSummary& s) {
  std::vector<std::string> tags;
  const_cast<StreamTable<StreamCount>&>(s.streams)
      .ForEachInOrder([&tags](const std::string& tag, const std::string&,
                              const StreamCount&) {
        if (tags.empty() || tags.back() != tag) tags.push_back(tag);
        return true;
      });
  return tags;
}

// The members every JSON form shares.
void AddCommon(std::string* line, const std::string& path, const Read& read) {
  const SessionSummary& s = read.summary;
  const RecordingTimes& times = s.times;
  if (line->size() > 1) *line += ", ";
  AppendJsonFile(line, PathForJson(path), ": ", ", ");
  AddText(line, "start", times.has_clock,
          times.has_clock ? Utc8DateTimeText(times.start_unix_ms) : "");
  AddNumber(line, "start_unix_ms", times.has_clock, times.start_unix_ms);
  AddNumber(line, "duration_seconds", times.has_records, SpanSeconds(times));
  AddKey(line, "duration_certain");
  *line += times.last.certain ? "true" : "false";
  AddNumber(line, "records", true, s.records);
  AddNumber(line, "bytes", true, s.bytes);
  AddNumber(line, "damage", true, s.damaged);
  AddText(line, "command", s.has_command, s.command);
  AddKey(line, "tags");
  *line += "[";
  bool first = true;
  for (const std::string& tag : TagsOf(s)) {
    if (!first) *line += ", ";
    first = false;
    AppendJsonString(line, GbkToUtf8(tag));
  }
  *line += "]";
}

// The members added after the first forms: the duration as the text
// shows it and whether the end was recorded (null: no facts to tell).
void AddLater(std::string* line, const Read& read) {
  const SessionSummary& s = read.summary;
  const RecordingTimes& times = s.times;
  AddKey(line, "duration");
  *line += times.has_records
               ? SecondsNumberText(SpanMs(times), SpanExact(times))
               : std::string("null");
  AddKey(line, "duration_exact");
  *line += SpanExact(times) ? "true" : "false";
  AddKey(line, "end_recorded");
  *line += s.has_end ? "true" : s.facts > 0 ? "false" : "null";
}

void DescribeJson(const std::string& path, const Read& read) {
  const Recording& recording = read.recording;
  const SessionSummary& s = read.summary;
  const RecordingTimes& times = s.times;
  std::string line = "{";
  AddCommon(&line, path, read);
  AddText(&line, "kind", true,
          recording.layout() == Layout::kTagRecords ? "tag file" : "recording");
  AddKey(&line, "scrambled");
  line += recording.scrambled() ? "true" : "false";
  AddKey(&line, "flag_found");
  line += recording.header().flag_found ? "true" : "false";
  AddNumber(&line, "uncertain_from", !times.duration_certain(),
            times.uncertain_from);
  AddText(&line, "uncertain_why", !times.duration_certain(),
          times.uncertain_why);
  AddKey(&line, "streams");
  line += "[";
  bool first = true;
  const_cast<StreamTable<StreamCount>&>(s.streams)
      .ForEachInOrder([&](const std::string& tag, const std::string& direction,
                          const StreamCount& stream) {
        if (!first) line += ", ";
        first = false;
        line += "{\"tag\": ";
        AppendJsonString(&line, GbkToUtf8(tag));
        line += ", \"direction\": ";
        AppendJsonString(&line, GbkToUtf8(direction));
        line += ", \"records\": " + std::to_string(stream.records) +
                ", \"bytes\": " + std::to_string(stream.bytes) + "}";
        return true;
      });
  line += "]";
  AddNumber(&line, "columns", s.sizes > 0, s.first_columns);
  AddNumber(&line, "rows", s.sizes > 0, s.first_rows);
  AddNumber(&line, "resizes", true, s.sizes > 0 ? s.sizes - 1 : 0);
  AddText(&line, "encoding", !s.encoding.empty(), s.encoding);
  AddText(&line, "started_exactly", s.has_start,
          s.has_start ? ExactText(s.start_ms) : "");
  AddText(&line, "ended", s.has_end, s.has_end ? ExactText(s.end_ms) : "");
  AddNumber(&line, "exit_status", s.has_exit, s.exit_status);
  AddText(&line, "user", s.has_user, s.user);
  AddText(&line, "host", s.has_host, s.host);
  AddText(&line, "cwd", s.has_cwd, s.cwd);
  AddLater(&line, read);
  line += "}\n";
  std::fwrite(line.data(), 1, line.size(), Out());
}

struct BriefLine {
  std::string path;
  bool found = false;  // in a directory: passed over when no recording
  bool read = false;
  bool has_start = false;
  std::int64_t start_ms = 0;
  std::vector<std::string> cells;  // the columns of the line
  std::string json;                // or the JSON object
  std::string err;   // what was said on standard error
  int status = 0;
};

const char* const kBriefColumns[] = {"FILE",   "START", "DURATION", "TAGS",
                                     "RECORDS", "BYTES", "DAMAGE",  "END",
                                     "USER",   "HOST",  "COMMAND"};
constexpr std::size_t kBriefCount = sizeof kBriefColumns / sizeof *kBriefColumns;

// The counts, aligned to the right.
bool IsCountColumn(std::size_t column) { return column >= 4 && column <= 6; }

// A fact as a cell: escaped, "-" when not stored.
std::string Cell(bool has, const std::string& fact) {
  return has ? Shown(fact) : std::string("-");
}

void Brief(const char* command, bool json, BriefLine* line) {
  if (line->found && !HoldsRecording(line->path)) return;
  Read read;
  if (!ReadOne(command, line->path, &read)) {
    line->status = read.status;
    return;
  }
  line->read = true;
  const SessionSummary& s = read.summary;
  const RecordingTimes& times = s.times;
  line->has_start = times.has_clock;
  line->start_ms = times.start_unix_ms;
  if (json) {
    std::string text = "{";
    AddCommon(&text, line->path, read);
    AddText(&text, "user", s.has_user, s.user);
    AddText(&text, "host", s.has_host, s.host);
    AddLater(&text, read);
    line->json = text + "}";
  } else {
    std::string tags;
    for (const std::string& tag : TagsOf(s)) {
      tags += (tags.empty() ? "" : ",") + (tag.empty() ? std::string("-")
                                                       : Printable(tag));
    }
    line->cells = {
        EscapedPath(line->path),
        times.has_clock ? Utc8DateTimeText(times.start_unix_ms)
                        : std::string("-"),
        (times.has_records ? DurationClockText(SpanMs(times), SpanExact(times))
                           : std::string("-")) +
            (times.last.certain ? "" : "?"),
        tags.empty() ? std::string("-") : tags,
        std::to_string(s.records),
        std::to_string(s.bytes),
        std::to_string(s.damaged),
        EndMark(s),
        Cell(s.has_user, s.user),
        Cell(s.has_host, s.host),
        Cell(s.has_command, s.command)};
  }
  line->status = ScanStatus(command, line->path, s.scan, read.note);
}

// Whether a terminal gives the character two columns: the wide East Asian
// ranges (CJK, Hangul, full-width forms).
bool IsWide(std::uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The columns text takes on a terminal; it is UTF-8, as the cells are
// escaped.
std::size_t WidthOf(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t length =
        lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
      c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    width += IsWide(c) ? 2 : 1;
    at += length;
  }
  return width;
}

// The lines of the table, the header's first, each column as wide as its
// widest cell, two spaces between; the last column is not padded.
std::vector<std::string> Table(
    const std::vector<const std::vector<std::string>*>& rows) {
  std::size_t widths[kBriefCount] = {};
  for (const std::vector<std::string>* row : rows) {
    for (std::size_t i = 0; i < kBriefCount; ++i) {
      widths[i] = std::max(widths[i], WidthOf((*row)[i]));
    }
  }
  std::vector<std::string> lines;
  for (const std::vector<std::string>* row : rows) {
    std::string line;
    for (std::size_t i = 0; i < kBriefCount; ++i) {
      const std::string& cell = (*row)[i];
      const std::string pad(widths[i] - WidthOf(cell), ' ');
      if (i > 0) line += "  ";
      if (IsCountColumn(i)) {
        line += pad + cell;
      } else {
        line += cell;
        if (i + 1 < kBriefCount) line += pad;
      }
    }
    lines.push_back(line + "\n");
  }
  return lines;
}
}  // namespace

int DescribeRecording(const char* command, const std::string& path,
                      bool json) {
  Read read;
  if (!ReadOne(command, path, &read)) return read.status;
  if (json) {
    DescribeJson(path, read);
  } else {
    DescribeText(path, read);
  }
  return ScanStatus(command, path, read.summary.scan, read.note);
}

int DescribeBriefly(const char* command,
                    const std::vector<std::string>& operands, bool json,
                    std::size_t jobs) {
  int status = 0;
  std::vector<BriefLine> lines;
  // A directory is walked as trc index walks it; a file it holds under
  // two names (a link beside it) is one recording, named by the name that
  // is no link, and one named as a FILE too is not found again.
  long unreadable = 0;
  bool stopped = false;
  std::vector<std::string> found;
  RecordingWalk walk(command, &found, &unreadable, &stopped);
  for (const std::string& operand : operands) {
    if (KindOf(operand) != PathKind::kDirectory) walk.Given(operand);
  }
  for (const std::string& operand : operands) {
    if (KindOf(operand) == PathKind::kDirectory) {
      found.clear();
      if (!walk.Walk(operand)) return StopStatus();
      for (const std::string& path : found) {
        lines.push_back(BriefLine());
        lines.back().path = path;
        lines.back().found = true;
      }
    } else {
      lines.push_back(BriefLine());
      lines.back().path = operand;
    }
  }
  if (unreadable > 0) status = 2;
  // Each worker takes the next FILE; what a FILE says on standard error is
  // said in its place, with the lines, after all are read.
  std::atomic<std::size_t> next(0);
  auto work = [&]() {
    for (std::size_t at; (at = next++) < lines.size();) {
      std::string out;
      if (!RunCapturing([&] { Brief(command, json, &lines[at]); },
                        lines[at].path, &out, &lines[at].err)) {
        lines[at].err = "trc info: cannot hold what is said of '" +
                        EscapedPath(lines[at].path) + "'\n";
        lines[at].status = std::max(lines[at].status, 2);
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < std::min(jobs, lines.size()); ++i) {
    threads.emplace_back(work);
  }
  work();
  for (std::thread& thread : threads) thread.join();

  // In the order of their start: those without a start time last.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const BriefLine& a, const BriefLine& b) {
                     if (a.has_start != b.has_start) return a.has_start;
                     return a.has_start && a.start_ms < b.start_ms;
                   });
  // The text's columns are as wide as their widest cell of all; what is
  // said of a FILE on standard error stands in its place.
  const std::vector<std::string> header(kBriefColumns,
                                        kBriefColumns + kBriefCount);
  std::vector<const std::vector<std::string>*> rows = {&header};
  for (const BriefLine& line : lines) {
    if (line.read && !json) rows.push_back(&line.cells);
  }
  const std::vector<std::string> table =
      json ? std::vector<std::string>() : Table(rows);
  std::size_t row = 0;
  if (!json) std::fputs(table[row++].c_str(), stdout);
  for (const BriefLine& line : lines) {
    if (!line.err.empty()) {
      std::fflush(stdout);
      std::fputs(line.err.c_str(), stderr);
    }
    if (line.read) {
      std::fputs(json ? (line.json + "\n").c_str() : table[row++].c_str(),
                 stdout);
    }
    status = std::max(status, line.status);
  }
  if (std::fflush(stdout) != 0) return Fail(command, "cannot write to standard output", 2);
  return status;
}

}  // namespace trc
