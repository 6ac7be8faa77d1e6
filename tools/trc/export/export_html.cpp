// trc export --format html: one page per recording that opens offline: the
// session in the web player, its JavaScript and CSS inlined, the facts of
// the header line and the session, and a table of the records per tag and
// direction with their damage, whose times move the player there.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "export/asciicast_writer.h"
#include "cli/console.h"
#include "export/export_formats.h"
#include "os/file_system.h"
#include "cli/json.h"
#include "read/open_recording.h"
#include "read/stream_table.h"
#include "read/text_encoding.h"
#ifdef TRC_HAVE_PLAYER
#include "export/player_assets.h"
#endif

namespace trc {
namespace {

std::string Escaped(const std::string& utf8) {
  std::string html;
  for (char c : utf8) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char code[8];
          std::snprintf(code, sizeof code, "\\x%02X", byte);
          html += code;
        } else {
          html += c;
        }
    }
  }
  return html;
}

// A field of a record head, GBK as the library writes them.
std::string FieldText(const std::string& bytes) {
  return Escaped(GbkToUtf8(bytes));
}

// Text inside a script element, which only "</script" (in any case) would
// end early: its slash is escaped, as JavaScript and JSON strings allow.
// Control bytes other than tab and line ends can only sit in string or
// regular expression literals there, so they become \u escapes: the page
// then shows and does the same wherever it is written, a terminal too.
// The text comes in pieces; a "</script" begun in one is held back until
// the next tells.
class ScriptWriter {
 public:
  explicit ScriptWriter(BlockWriter* out) : out_(out) {}

  void Write(const char* bytes, std::size_t count) {
    for (std::size_t at = 0; at < count; ++at) {
      if (held_ == 0) {
        // The bytes that stand for themselves go on in one run.
        std::size_t end = at;
        while (end < count && kPlain.of[static_cast<unsigned char>(bytes[end])]) {
          ++end;
        }
        out_->Write(bytes + at, end - at);
        if (end == count) break;
        at = end;
      }
      const char c = bytes[at];
      if (held_ > 0) {
        if (std::tolower(static_cast<unsigned char>(c)) == kEnd[held_]) {
          held_bytes_[held_++] = c;
          if (held_ == kEndLength) {
            out_->Write(held_bytes_, 1);
            out_->Write("\\", 1);
            out_->Write(held_bytes_ + 1, kEndLength - 1);
            held_ = 0;
          }
          continue;
        }
        Release();
      }
      if (c == '<') {
        held_bytes_[held_++] = c;
        continue;
      }
      const unsigned char byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') ||
          byte == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", byte);
        out_->Write(code, 6);
      } else {
        out_->Write(&c, 1);
      }
    }
  }
  void Write(const std::string& text) { Write(text.data(), text.size()); }

  // Writes what is held back, at the end of the text.
  void Release() {
    out_->Write(held_bytes_, held_);
    held_ = 0;
  }

 private:
  static constexpr char kEnd[] = "</script";
  static constexpr std::size_t kEndLength = sizeof kEnd - 1;

  // The bytes written as they are: neither '<' nor a control byte other
  // than tab and line ends.
  struct PlainBytes {
    bool of[256];
    PlainBytes() : of() {
      for (int byte = 0; byte < 256; ++byte) {
        of[byte] = byte >= 0x20 ? byte != '<' && byte != 0x7F
                                : byte == '\t' || byte == '\n' || byte == '\r';
      }
    }
  };
  static const PlainBytes kPlain;

  BlockWriter* out_;
  std::size_t held_ = 0;  // bytes of a "</script" begun
  char held_bytes_[kEndLength] = {};
};

const ScriptWriter::PlainBytes ScriptWriter::kPlain;

std::string DamageText(const Damage& damage) {
  std::vector<std::string> parts;
  if (damage.length_repaired) parts.push_back("empty length field repaired");
  if (damage.dropped) {
    parts.push_back("wrong length, no data: dropped");
  } else if (damage.wrong_length) {
    parts.push_back("wrong length, real length " +
                    std::to_string(damage.real_length));
  }
  if (damage.unreadable_head) {
    parts.push_back(damage.skipped > 0
                        ? "unreadable head, " + std::to_string(damage.skipped) +
                              " bytes passed over to the next record"
                        : std::string("unreadable head"));
  }
  if (damage.cut_short) parts.push_back("end of file inside the record");
  std::string text;
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : "; ") + part;
  }
  return text;
}

// One row of a table of records, as the rows file keeps it.
struct Row {
  std::int64_t number;  // as trc list lists it
  std::int64_t offset;
  std::int64_t seconds;  // from the start, whole
  std::int64_t ms;       // from the start
  std::uint8_t certain;  // 0: the least the time can be
  std::uint8_t exact;    // to the millisecond
  std::uint32_t length;
  std::uint32_t real_length;
  std::int64_t skipped;  // passed over after an unreadable head
  std::uint8_t damage;  // kLengthRepaired... below
  std::uint8_t time_size;
  char time[6];  // "mm:ss" of the head; empty where no head was read
};

enum : std::uint8_t {
  kLengthRepaired = 1,
  kWrongLength = 2,
  kDropped = 4,
  kUnreadableHead = 8,
  kCutShort = 16,
};

Damage DamageOf(const Row& row) {
  Damage damage;
  damage.length_repaired = (row.damage & kLengthRepaired) != 0;
  damage.wrong_length = (row.damage & kWrongLength) != 0;
  damage.dropped = (row.damage & kDropped) != 0;
  damage.unreadable_head = (row.damage & kUnreadableHead) != 0;
  damage.skipped = row.skipped;
  damage.cut_short = (row.damage & kCutShort) != 0;
  damage.real_length = row.real_length;
  return damage;
}

// Where the rows of one table go in the rows file: a table's rows lie
// together, the tables in the order of the page.
struct Table {
  std::int64_t rows = 0;
  std::int64_t start = 0;  // the place of its first row
  std::int64_t next = 0;   // of its next row
};

// The rows of the tables, kept in a temporary file in the order of the
// page, however many records the recording holds.
class RowsFile {
 public:
  RowsFile() = default;
  RowsFile(const RowsFile&) = delete;
  RowsFile& operator=(const RowsFile&) = delete;
  ~RowsFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!path_.empty()) RemoveQuietly(path_);
  }

  // False with the message for standard error in *error.
  bool Create(std::string* error) {
    int failure = 0;
    const std::string base = TemporaryDirectory();
    file_ = CreateFileBeside(base + "rows", &path_, &failure);
    if (file_ == nullptr) {
      *error = "cannot keep the table of records in " + base + ": " +
               ErrorText(failure);
      return false;
    }
    return true;
  }

  bool Put(std::int64_t place, const Row& row) {
    if (place != written_to_ && !Seek(place * sizeof row)) return false;
    written_to_ = place + 1;
    return std::fwrite(&row, sizeof row, 1, file_) == 1;
  }

  // Ends the writing; the rows are then read in order with Next.
  bool Rewind() {
    const bool written = std::fclose(file_) == 0;
    file_ = std::fopen(path_.c_str(), "rb");
    return written && file_ != nullptr;
  }
  bool Next(Row* row) { return std::fread(row, sizeof *row, 1, file_) == 1; }

 private:
  bool Seek(std::int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file_, offset, SEEK_SET) == 0;
#else
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
  }

  std::int64_t written_to_ = 0;  // the place after the row written last
  std::string path_;
  std::FILE* file_ = nullptr;
};

std::string Clock(std::int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld",
                static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// The time of each entry, as the player counts them: an entry without a
// record has the time of the record before it.
class EntryClock {
 public:
  explicit EntryClock(const TrueClock& clock) : clock_(clock) {}
  RecordTime TimeOf(const RecordEntry& entry) { return clock_.At(entry); }
  std::int64_t SecondsOf(const RecordEntry& entry) {
    return TimeOf(entry).ms / 1000;
  }

 private:
  TrueClock clock_;
};

// The first look: counts the rows of each table and the entries, and
// writes the resizes after the start into the terminal's fact.
class PageCount : public EntryHandler {
 public:
  PageCount(const SessionSetup& setup, const TrueClock& clock,
            BlockWriter* out)
      : setup_(setup), clock_(clock), out_(out) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (StopRequested()) return false;
    const std::int64_t seconds = clock_.SecondsOf(entry);
    if (IsSessionFacts(entry)) {
      int columns = 0, rows = 0;
      if (SizeOfFacts(entry, setup_, &columns, &rows)) {
        if (sized_) {
          out_->Write(", " + std::to_string(columns) + "x" +
                      std::to_string(rows) + " at " + Clock(seconds));
        }
        sized_ = true;
      }
      return true;
    }
    ++entries;
    if (!DamageText(entry.damage).empty()) ++damaged;
    if (!entry.has_record) {
      ++outside.rows;
    } else {
      ++tables.At(entry.tag, entry.direction).rows;
    }
    return true;
  }

  StreamTable<Table> tables;
  Table outside;  // damage where no record was read
  long entries = 0;
  long damaged = 0;

 private:
  SessionSetup setup_;
  EntryClock clock_;
  BlockWriter* out_;
  bool sized_ = false;  // the start's size was met
};

// The second look: puts each row in its place in the rows file.
class PageRows : public EntryHandler {
 public:
  PageRows(const TrueClock& clock, PageCount* count, RowsFile* rows)
      : clock_(clock), count_(count), rows_(rows) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (StopRequested()) return false;
    const RecordTime time = clock_.TimeOf(entry);
    if (IsSessionFacts(entry)) return true;
    Row row = {};
    row.number = ++entries_;
    row.offset = entry.offset;
    row.seconds = time.ms / 1000;
    row.ms = time.ms;
    row.certain = time.certain ? 1 : 0;
    row.exact = time.exact ? 1 : 0;
    row.length = entry.length;
    row.real_length = entry.damage.real_length;
    row.skipped = entry.damage.skipped;
    row.damage = (entry.damage.length_repaired ? kLengthRepaired : 0) |
                 (entry.damage.wrong_length ? kWrongLength : 0) |
                 (entry.damage.dropped ? kDropped : 0) |
                 (entry.damage.unreadable_head ? kUnreadableHead : 0) |
                 (entry.damage.cut_short ? kCutShort : 0);
    Table* table = &count_->outside;
    if (entry.has_record) {
      const std::string time = entry.minute + ":" + entry.second;
      row.time_size = static_cast<std::uint8_t>(
          std::min(time.size(), sizeof row.time));
      std::memcpy(row.time, time.data(), row.time_size);
      table = count_->tables.Find(entry.tag, entry.direction);
    }
    // The file changed between the looks when a table is not there.
    if (table == nullptr || table->next >= table->start + table->rows) {
      return false;
    }
    if (!rows_->Put(table->next++, row)) {
      failed_ = true;
      return false;
    }
    return true;
  }

  bool failed() const { return failed_; }

 private:
  EntryClock clock_;
  PageCount* count_;
  RowsFile* rows_;
  long entries_ = 0;
  bool failed_ = false;
};

void WriteFact(BlockWriter* page, const char* name, const std::string& html) {
  page->Write("<tr><th>");
  page->Write(name, std::strlen(name));
  page->Write("</th><td>" + html + "</td></tr>\n");
}

void WriteRow(BlockWriter* page, const Row& row) {
  const std::string damage = DamageText(DamageOf(row));
  page->Write(damage.empty() ? "<tr>" : "<tr class=\"damaged\">");
  page->Write("<td>" + std::to_string(row.number) + "</td><td>" +
              std::to_string(row.offset) + "</td><td>" +
              (row.time_size == 0
                   ? std::string("-")
                   : FieldText(std::string(row.time, row.time_size))) +
              "</td>");
  // A record's second holds all its records: the link shows the screen
  // once they are all in, as trc screen --at shows it.
  // A time to the millisecond moves the player just past its record.
  char at[32];
  if (row.exact) {
    std::snprintf(at, sizeof at, "%.4f", (row.ms + 0.5) / 1000);
  } else {
    std::snprintf(at, sizeof at, "%lld.5", static_cast<long long>(row.seconds));
  }
  page->Write("<td><a href=\"#\" data-time=\"" + std::string(at) + "\">" +
              (row.certain ? Clock(row.seconds)
                           : "&ge;" + Clock(row.seconds) + " (uncertain)") +
              "</a></td><td>" +
              std::to_string(row.length) + "</td><td>" +
              (damage.empty() ? "" : "&#9888; " + Escaped(damage)) +
              "</td></tr>\n");
}

const char kTableHead[] =
    "<table class=\"records\">\n<tr><th>#</th><th>offset</th><th>time</th>"
    "<th>at</th><th>length</th><th>damage</th></tr>\n";

// Writes count rows from rows as one table; false when they cannot be
// read.
bool WriteTable(BlockWriter* page, RowsFile* rows, std::int64_t count) {
  page->Write(kTableHead, sizeof kTableHead - 1);
  for (std::int64_t i = 0; i < count; ++i) {
    Row row;
    if (!rows->Next(&row)) return false;
    WriteRow(page, row);
  }
  page->Write("</table>\n");
  return true;
}

// The cast, as the inside of a JSON string inside the script element.
class ScriptCastSink : public CastSink {
 public:
  explicit ScriptCastSink(ScriptWriter* script) : script_(script) {}
  bool Write(const char* bytes, std::size_t count) override {
    const std::size_t most = JsonTextCapacity(count);
    if (escaped_.size() < most) escaped_.resize(most);
    script_->Write(escaped_.data(),
                   WriteJsonText(bytes, count, escaped_.data()));
    return true;
  }

 private:
  ScriptWriter* script_;
  std::vector<char> escaped_;  // as long as the longest piece needs
};

const char kPageStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin:.5em 0 1.5em}"
    "th,td{border:1px solid #ccc;padding:.2em .6em;text-align:left}"
    "table.records td{font-family:monospace}"
    "tr.damaged td{background:#fde2e1;color:#8a1c12}"
    "#player{display:inline-block;margin:.5em 0 1em}";

}  // namespace

int ExportHtml(const Arguments& arguments, const SessionOptions& session) {
  const char* command = "export";
#ifndef TRC_HAVE_PLAYER
  (void)arguments;
  (void)session;
  return Fail(command,
              "this trc was built without the web player (npm was missing "
              "when it was built), so it cannot write HTML",
              2);
#else
  int status = 0;
  const std::string& path = arguments.operands[0];
  Recording recording;
  std::string note;
  SessionSetup setup;
  if (!OpenSession(command, arguments, session, &recording, &note, &setup,
                   &status)) {
    return status;
  }
  RowsFile rows;
  std::string error;
  if (!rows.Create(&error)) return Fail(command, error, 2);
  ExportOutput output(arguments);
  if (!output.Open(&status)) return status;
  BlockWriter* page = &output.writer();

  std::string name = path;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);

  page->Write(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>" + Escaped(name) + "</title>\n<style>" + kPlayerStyle +
      "</style>\n<style>" + kPageStyle + "</style>\n</head>\n<body>\n<h1>" +
      Escaped(name) + "</h1>\n<table class=\"facts\">\n");
  std::string header = recording.header().text;
  while (!header.empty() && (header.back() == '\n' || header.back() == '\r')) {
    header.pop_back();
  }
  WriteFact(page, "Header line", "<code>" + FieldText(header) + "</code>");
  WriteFact(page, "Scrambled", recording.scrambled() ? "yes" : "no");
  // The resizes after the start follow its size, as the first look meets
  // them.
  page->Write("<tr><th>Terminal</th><td>" + std::to_string(setup.columns) +
              "x" + std::to_string(setup.rows) + " (from the " +
              setup.size_from + ")");
  // The looks at the tables read only the data of session facts.
  ScanOptions facts_only;
  facts_only.keep_data = false;
  facts_only.keep_tag = kFactsTag;
  const TrueClock clock = ClockOf(recording);
  PageCount count(setup, clock, page);
  recording.Scan(recording.records_start(), facts_only, &count);
  page->Write("</td></tr>\n");
  WriteFact(page, "Encoding",
            setup.encoding_name + " (" +
                (setup.encoding_from == "detected"
                     ? std::string("detected")
                     : "from the " + setup.encoding_from) +
                ")");
  WriteFact(page, "Player shows",
            setup.any_tag ? std::string("every tag")
                          : "tag " + FieldText(setup.tag));
  WriteFact(page, "Entries",
            std::to_string(count.entries) + ", " +
                std::to_string(count.damaged) + " with damage");
  const RecordingTimes& times = clock.times();
  if (!times.duration_certain()) {
    WriteFact(page, "Times",
              "uncertain from offset " + std::to_string(times.uncertain_from) +
                  ": " + Escaped(times.uncertain_why));
  }
  WriteFact(page, "Player", Escaped(kPlayerName));
  page->Write("</table>\n<div id=\"player\"></div>\n<h2>Records</h2>\n");

  // Each table's rows get their places in the rows file, in the order of
  // the page, and the second look puts them there.
  std::int64_t place = 0;
  count.tables.ForEachInOrder(
      [&place](const std::string&, const std::string&, Table& table) {
        table.start = table.next = place;
        place += table.rows;
        return true;
      });
  count.outside.start = count.outside.next = place;
  PageRows placer(clock, &count, &rows);
  recording.Scan(recording.records_start(), facts_only, &placer);
  if (StopRequested()) {
    output.Finish(&status);  // says so, and leaves OUT as it was
    return status;
  }
  if (placer.failed() || !rows.Rewind()) {
    return Fail(command, "cannot keep the table of records", 2);
  }
  bool read = true;
  count.tables.ForEachInOrder([&](const std::string& tag,
                                  const std::string& direction,
                                  const Table& table) {
    page->Write("<h3>Tag " +
                (tag.empty() ? std::string("(none)") : FieldText(tag)) +
                ", " +
                (direction == "S"   ? std::string("sent (S)")
                 : direction == "R" ? std::string("received (R)")
                                    : "direction " + FieldText(direction)) +
                "</h3>\n");
    read = WriteTable(page, &rows, table.rows);
    return read;
  });
  if (read && count.outside.rows > 0) {
    page->Write("<h3>Damage where no record could be read</h3>\n");
    read = WriteTable(page, &rows, count.outside.rows);
  }
  if (!read) return Fail(command, "cannot read the table of records", 2);

  // The cast goes into the page as it is made: a JSON string inside a
  // script element.
  page->Write("<script type=\"application/json\" id=\"cast\">");
  ScriptWriter script(page);
  script.Write("\"", 1);
  ScriptCastSink cast(&script);
  const std::string cast_header =
      CastHeader(recording, setup.columns, setup.rows);
  cast.Write(cast_header.data(), cast_header.size());
  CastWriter writer(&cast, setup, clock);
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &writer);
  writer.Finish();
  script.Write("\"", 1);
  script.Release();
  page->Write("</script>\n<script>");
  ScriptWriter player(page);
  player.Write(kPlayerScript, std::strlen(kPlayerScript));
  player.Release();
  page->Write(
      "</script>\n<script>\n"
      "(function () {\n"
      "  var cast = JSON.parse(document.getElementById('cast').textContent);\n"
      // An address ending in #t=SECONDS opens the page at that moment.
      "  function hashTime() {\n"
      "    var m = /^#t=([0-9]+(?:\\.[0-9]+)?)$/.exec(window.location.hash);\n"
      "    return m ? Number(m[1]) : null;\n"
      "  }\n"
      "  var options = {fit: false, preload: true};\n"
      "  if (hashTime() !== null) options.startAt = hashTime();\n"
      "  var player = AsciinemaPlayer.create({data: cast},\n"
      "      document.getElementById('player'), options);\n"
      "  window.trcPlayer = player;\n"
      "  window.addEventListener('hashchange', function () {\n"
      "    if (hashTime() !== null) player.seek(hashTime());\n"
      "  });\n"
      "  document.querySelectorAll('a[data-time]').forEach(function (a) {\n"
      "    a.addEventListener('click', function (event) {\n"
      "      event.preventDefault();\n"
      "      player.seek(Number(a.getAttribute('data-time')));\n"
      "    });\n"
      "  });\n"
      "})();\n</script>\n</body>\n</html>\n");
  if (!output.Finish(&status)) return status;
  return ScanStatus(command, path, summary, note);
#endif
}

}  // namespace trc
