// trc export --format html: one page per recording that opens offline: the
// session in the web player, its JavaScript and CSS inlined, the facts of
// the header line and the session, a table of the records per tag and
// direction (each with the text a person read, its times and its damage)
// and a search over the lines that stood on the screen. The session's data
// is packed (export/packed_text.h) and unpacked by the page's script, which
// builds the rows as they scroll into sight (web/page.js).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "export/asciicast_writer.h"
#include "cli/console.h"
#include "export/export_formats.h"
#include "export/packed_text.h"
#include "export/slot_file.h"
#include "os/file_system.h"
#include "read/open_recording.h"
#include "read/record_time.h"
#include "read/stream_table.h"
#include "read/text_encoding.h"
#ifdef TRC_HAVE_PLAYER
#include "export/player_assets.h"
#endif
#ifdef TRC_HAVE_SCREEN
#include "screen/screen_lines.h"
#include "screen/screen_replay.h"
#include "screen/typed_input.h"
#endif

namespace trc {
// The page's parts, built only where the page can be written.
#ifdef TRC_HAVE_PLAYER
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
  if (damage.past_the_end) {
    parts.push_back("length past the end of the file, " +
                    std::to_string(damage.skipped) +
                    " bytes passed over to the next record");
  }
  if (damage.doubled_marker) {
    parts.push_back("doubled marker, " + std::to_string(damage.skipped) +
                    " bytes passed over to the next record");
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
  std::int64_t seconds;
  std::int64_t skipped;  // passed over to the next record
  std::uint32_t length;
  std::uint32_t real_length;
  std::uint8_t damage;  // kLengthRepaired... below
  std::uint8_t time_size;
  char time[6];  // "mm:ss" of the head; empty where no head was read
  char direction;  // 'S', 'R', or 0 for damage where no record was read
};

enum : std::uint8_t {
  kLengthRepaired = 1,
  kWrongLength = 2,
  kDropped = 4,
  kUnreadableHead = 8,
  kCutShort = 16,
  kPastTheEnd = 32,
  kDoubledMarker = 64,
};

Damage DamageOf(const Row& row) {
  Damage damage;
  damage.length_repaired = (row.damage & kLengthRepaired) != 0;
  damage.wrong_length = (row.damage & kWrongLength) != 0;
  damage.dropped = (row.damage & kDropped) != 0;
  damage.unreadable_head = (row.damage & kUnreadableHead) != 0;
  damage.skipped = row.skipped;
  damage.cut_short = (row.damage & kCutShort) != 0;
  damage.past_the_end = (row.damage & kPastTheEnd) != 0;
  damage.doubled_marker = (row.damage & kDoubledMarker) != 0;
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

// The text a person read of each record, by its number as trc list counts:
// the first line the record changed, or the line typed that it ended.
// Lines come in the order they left the screen, not in the records' order,
// so each record's text has a slot of its own in a temporary file.
class RecordTexts {
 public:
  enum Kind : char { kNone = 0, kScreen = 'R', kTyped = 'S' };
  static constexpr std::size_t kMostText = 118;  // bytes of UTF-8

  bool Create(std::string* error) { return slots_.Create("texts", error); }
  // Writes what is held to the file: false once a write failed.
  bool Flush() { return slots_.Flush(); }

  // Keeps text for record unless it has one already.
  bool Offer(long record, Kind kind, const std::string& text) {
    if (record <= 0 || text.empty()) return true;
    Slot slot = {};
    if (slots_.Get(Place(record), &slot, sizeof slot) && slot.kind != kNone) {
      return true;
    }
    slot = {};
    slot.kind = kind;
    std::size_t size = std::min(text.size(), kMostText);
    // Cut at a character's start, not inside it.
    while (size < text.size() && size > 0 &&
           (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
      --size;
    }
    slot.size = static_cast<std::uint8_t>(size);
    std::memcpy(slot.text, text.data(), size);
    slot.cut = size < text.size();
    return slots_.Put(Place(record), &slot, sizeof slot);
  }

  // The text of record; kNone when it has none.
  Kind Of(long record, std::string* text) {
    Slot slot = {};
    text->clear();
    if (record <= 0 || !slots_.Get(Place(record), &slot, sizeof slot)) {
      return kNone;
    }
    text->assign(slot.text, std::min<std::size_t>(slot.size, kMostText));
    if (slot.cut) *text += "\xE2\x80\xA6";  // an ellipsis
    return static_cast<Kind>(slot.kind);
  }

 private:
  struct Slot {
    char kind;
    std::uint8_t size;
    bool cut;
    char text[kMostText + 1];
  };
  static std::int64_t Place(long record) {
    return static_cast<std::int64_t>(record - 1) * sizeof(Slot);
  }

  SlotFile slots_;
};

// Text for a field of the page's data: tab-separated fields, one row a
// line, so tabs, line ends and control characters become spaces.
std::string DataField(const std::string& text) {
  std::string field = text;
  for (char& c : field) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return field;
}

std::string Clock(std::int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld",
                static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// The seconds of each entry, as the player counts them (the true time,
// the least it can be where uncertain): an entry without a record has the
// time of the record before it.
class EntryClock {
 public:
  explicit EntryClock(const TrueClock& clock) : clock_(clock) {}
  std::int64_t SecondsOf(const RecordEntry& entry) {
    return clock_.At(entry).ms / 1000;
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
  PageRows(const TrueClock& clock, PageCount* count, SlotFile* rows,
           SlotFile* times)
      : clock_(clock), count_(count), rows_(rows), times_(times) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (StopRequested()) return false;
    const std::int64_t seconds = clock_.SecondsOf(entry);
    if (IsSessionFacts(entry)) return true;
    Row row = {};
    row.number = ++entries_;
    row.offset = entry.offset;
    row.seconds = seconds;
    row.length = entry.length;
    row.real_length = entry.damage.real_length;
    row.skipped = entry.damage.skipped;
    row.damage = (entry.damage.length_repaired ? kLengthRepaired : 0) |
                 (entry.damage.wrong_length ? kWrongLength : 0) |
                 (entry.damage.dropped ? kDropped : 0) |
                 (entry.damage.unreadable_head ? kUnreadableHead : 0) |
                 (entry.damage.cut_short ? kCutShort : 0) |
                 (entry.damage.past_the_end ? kPastTheEnd : 0) |
                 (entry.damage.doubled_marker ? kDoubledMarker : 0);
    Table* table = &count_->outside;
    if (entry.has_record) {
      const std::string time = entry.minute + ":" + entry.second;
      row.time_size = static_cast<std::uint8_t>(
          std::min(time.size(), sizeof row.time));
      std::memcpy(row.time, time.data(), row.time_size);
      row.direction = entry.direction == "S" ? 'S' : 'R';
      table = count_->tables.Find(entry.tag, entry.direction);
    }
    // The file changed between the looks when a table is not there.
    if (table == nullptr || table->next >= table->start + table->rows) {
      return false;
    }
    if (!rows_->Put(table->next++ * static_cast<std::int64_t>(sizeof row),
                    &row, sizeof row) ||
        !times_->Put((row.number - 1) * 8, &row.seconds, 8)) {
      failed_ = true;
      return false;
    }
    return true;
  }

  bool failed() const { return failed_; }

 private:
  EntryClock clock_;
  PageCount* count_;
  SlotFile* rows_;
  SlotFile* times_;  // each record's seconds, by its number
  long entries_ = 0;
  bool failed_ = false;
};

#ifdef TRC_HAVE_SCREEN
// The third look, the screen model's: every line that stood on the screen
// goes into the page's search data as it is given, and to the text of the
// records that changed it; typed lines too, with --input.
class PageLines : public ScreenLineSink {
 public:
  PageLines(PackedText* out, RecordTexts* texts, SlotFile* times)
      : out_(out), texts_(texts), times_(times) {}

  // A hit shows the line once its last text was in: at the time of the
  // record that wrote it; a line that grew over several records says when
  // each part first stood, so that a hit shows it once its match was in.
  void TakeLine(const ScreenLine& line) override {
    if (line.text.empty()) return;
    const std::string text = DataField(line.text);
    const double shown = SecondsOf(line.record, line.appeared.seconds);
    std::string steps;
    if (line.steps.size() > 1) {
      for (const LineStep& step : line.steps) {
        char field[64];
        std::snprintf(field, sizeof field, "%s%zu:%.0f",
                      steps.empty() ? "" : ",", step.length,
                      SecondsOf(step.at.record, step.at.seconds));
        steps += field;
      }
    }
    Put(shown, line.went.seconds, line.record, "R", text, steps);
    ok_ = texts_->Offer(line.appeared.record, RecordTexts::kScreen, text) &&
          texts_->Offer(line.record, RecordTexts::kScreen, text) && ok_;
  }

  void TakeTyped(const std::string& line, const ScreenMoment& at) {
    if (line.empty()) return;
    const std::string text = DataField(line);
    Put(at.seconds, at.seconds, at.record, "S", text);
    ok_ = texts_->Offer(at.record, RecordTexts::kTyped, text) && ok_;
  }

  bool ok() const { return ok_; }

 private:
  // The whole seconds of record as the page's table has them, else
  // seconds.
  double SecondsOf(long record, double seconds) {
    std::int64_t written = 0;
    return record > 0 && times_->Get((record - 1) * std::int64_t{8}, &written, 8)
               ? static_cast<double>(written)
               : seconds;
  }

  // A line of the search data: when it stood whole, when it went, its
  // record, its kind (R on the screen, S typed) and its text; after it,
  // for a line that grew, its steps ("LENGTH:SECONDS,...": its first
  // LENGTH bytes stood from SECONDS on).
  void Put(double shown, double went, long record, const char* kind,
           const std::string& text, const std::string& steps = std::string()) {
    char head[96];
    std::snprintf(head, sizeof head, "%.0f\t%.0f\t%ld\t%s\t", shown, went,
                  record, kind);
    out_->Write(head, std::strlen(head));
    out_->Write(text);
    if (!steps.empty()) {
      out_->Write("\t", 1);
      out_->Write(steps);
    }
    out_->Write("\n", 1);
  }

  PackedText* out_;
  RecordTexts* texts_;
  SlotFile* times_;
  bool ok_ = true;
};
#endif

// One row of the page's data (web/page.js reads it): number, offset,
// seconds, length, the head's minute:second, damage, the kind of its text
// (R a screen line, S a line typed, H typed but not shown, - none) and the
// text.
std::string DataRow(const Row& row, RecordTexts* texts, bool show_typed) {
  std::string text;
  RecordTexts::Kind kind = texts->Of(static_cast<long>(row.number), &text);
  char kind_name[2] = {static_cast<char>(kind), 0};
  if (kind == RecordTexts::kNone) kind_name[0] = '-';
  if (row.direction == 'S' && !show_typed) {
    kind_name[0] = 'H';
    text.clear();
  }
  return std::to_string(row.number) + "\t" + std::to_string(row.offset) +
         "\t" + std::to_string(row.seconds) + "\t" +
         std::to_string(row.length) + "\t" +
         DataField(std::string(row.time, row.time_size)) + "\t" +
         DataField(DamageText(DamageOf(row))) + "\t" + kind_name + "\t" +
         text + "\n";
}

// A data element of the page: packed text inside a script element that the
// browser does not run.
void OpenData(BlockWriter* page, const std::string& id) {
  page->Write("<script type=\"application/octet-stream\" id=\"" + id +
              "\" data-packing=\"" + PackedText::Packing() + "\">");
}
void CloseData(BlockWriter* page) { page->Write("</script>\n"); }

// Writes count rows from rows, from place on, as the packed data of one
// table; false when they cannot be read.
bool WriteTableData(BlockWriter* page, const std::string& id, SlotFile* rows,
                    std::int64_t place, std::int64_t count,
                    RecordTexts* texts, bool show_typed) {
  OpenData(page, id);
  PackedText data(page, /*background=*/true);
  bool read = true;
  for (std::int64_t i = 0; i < count && read; ++i) {
    Row row;
    read = rows->Get((place + i) * static_cast<std::int64_t>(sizeof row), &row,
                     sizeof row);
    if (read) data.Write(DataRow(row, texts, show_typed));
  }
  data.Finish();
  CloseData(page);
  return read;
}

// The cast, packed as it is made.
class PackedCastSink : public CastSink {
 public:
  explicit PackedCastSink(PackedText* packed) : packed_(packed) {}
  bool Write(const char* bytes, std::size_t count) override {
    return packed_->Write(bytes, count);
  }

 private:
  PackedText* packed_;
};

const char kTableHead[] =
    "<div class=\"head\"><span>#</span><span>offset</span><span>at</span>"
    "<span>clock</span><span>length</span><span>text</span>"
    "<span>damage</span></div>\n";

void WriteFact(BlockWriter* page, const char* name, const std::string& html) {
  page->Write("<tr><th>");
  page->Write(name, std::strlen(name));
  page->Write("</th><td>" + html + "</td></tr>\n");
}

// The shell of a table, whose rows the page's script builds from its data.
void WriteTableShell(BlockWriter* page, const std::string& title,
                     const std::string& id, std::int64_t rows) {
  page->Write("<section class=\"records\" data-source=\"" + id +
              "\" data-rows=\"" + std::to_string(rows) + "\">\n<h3>" + title +
              "</h3>\n");
  page->Write(kTableHead, sizeof kTableHead - 1);
  page->Write(
      "<div class=\"box\" tabindex=\"0\"><div class=\"sizer\"></div>"
      "<div class=\"window\"></div></div>\n</section>\n");
}

std::string TableTitle(const std::string& tag, const std::string& direction) {
  return "Tag " + (tag.empty() ? std::string("(none)") : FieldText(tag)) +
         ", " +
         (direction == "S"   ? std::string("sent (S)")
          : direction == "R" ? std::string("received (R)")
                             : "direction " + FieldText(direction));
}

}  // namespace
#endif  // TRC_HAVE_PLAYER

int ExportHtml(const Arguments& arguments, const SessionOptions& session) {
  const char* command = "export";
#ifndef TRC_HAVE_PLAYER
  (void)arguments;
  (void)session;
  return Fail(command,
              "this trc was built without the web player (fetched from "
              "npm), so it cannot write HTML",
              2);
#else
  int status = 0;
  const std::string& path = arguments.operands[0];
  const bool show_typed = arguments.Has("--input");
  Recording recording;
  std::string note;
  SessionSetup setup;
  RecordingTimes times_read;
  if (!OpenSession(command, arguments, session, &recording, &note, &setup,
                   &status, &times_read)) {
    return status;
  }
  SlotFile rows;
  SlotFile times;
  RecordTexts texts;
  std::string error;
  if (!rows.Create("rows", &error) || !times.Create("times", &error) ||
      !texts.Create(&error)) {
    return Fail(command, error, 2);
  }
  ExportOutput output(arguments);
  if (!output.Open(&status)) return status;
  BlockWriter* page = &output.writer();

  std::string name = path;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);

  page->Write(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<title>" +
      Escaped(name) + "</title>\n<style>" + kPlayerStyle +
      "</style>\n<style>" + kPageStyle + "</style>\n</head>\n<body>\n"
      "<header>\n<h1>" + Escaped(name) + "</h1>\n<table class=\"facts\">\n");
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
  const TrueClock clock(times_read);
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
  const RecordingTimes& times_told = clock.times();
  if (!times_told.duration_certain()) {
    WriteFact(page, "Times",
              "uncertain from offset " +
                  std::to_string(times_told.uncertain_from) + ": " +
                  Escaped(times_told.uncertain_why) +
                  "; the times from there are the least they can be");
  }
  WriteFact(page, "Typed input",
            show_typed ? std::string("shown as lines (--input)")
                       : std::string("not shown: it may hold passwords "
                                     "(export with --input to show it)"));
#ifndef TRC_HAVE_SCREEN
  WriteFact(page, "Text",
            "the records' text and the search need the native build of "
            "trc, which has the terminal emulator");
#endif
  WriteFact(page, "Player", Escaped(kPlayerName));
  page->Write(
      "</table>\n</header>\n<div id=\"stage\">\n<div id=\"player-frame\">"
      "<div id=\"player\"></div></div>\n"
      "<form id=\"search\" role=\"search\"><label for=\"q\">Search the "
      "screen's lines</label> <input type=\"search\" id=\"q\" "
      "autocomplete=\"off\" spellcheck=\"false\"> <button "
      "type=\"submit\">Find</button> <span id=\"search-status\" "
      "aria-live=\"polite\"></span></form>\n<ol id=\"hits\"></ol>\n</div>\n");

  // The start's clock time, for the rows' clock times (UTC+8, as the
  // header line tells it).
  trlog::reading::CalendarTime started = {};
  const std::string start =
      ParseHeaderTime(recording.header().text, &started)
          ? std::to_string(UnixTimeOfUtc8(started))
          : std::string();
  page->Write("<main id=\"records\" data-start=\"" + start +
              "\">\n<h2>Records</h2>\n");

  // Each table's rows get their places in the rows file, in the order of
  // the page, and the second look puts them there.
  std::int64_t place = 0;
  int tables = 0;
  count.tables.ForEachInOrder(
      [&](const std::string& tag, const std::string& direction, Table& table) {
        table.start = table.next = place;
        place += table.rows;
        WriteTableShell(page, TableTitle(tag, direction),
                        "rows-" + std::to_string(tables++), table.rows);
        return true;
      });
  count.outside.start = count.outside.next = place;
  if (count.outside.rows > 0) {
    WriteTableShell(page, "Damage where no record could be read",
                    "rows-" + std::to_string(tables), count.outside.rows);
  }
  page->Write("</main>\n");
  PageRows placer(clock, &count, &rows, &times);
  recording.Scan(recording.records_start(), facts_only, &placer);
  if (StopRequested()) {
    output.Finish(&status);  // says so, and leaves OUT as it was
    return status;
  }
  if (placer.failed() || !rows.Flush() || !times.Flush()) {
    return Fail(command, "cannot keep the table of records", 2);
  }

  // The screen's lines, for the search, as the screen model gives them;
  // the records' texts fill on the way.
  OpenData(page, "lines");
  {
    PackedText lines_data(page, /*background=*/true);
#ifdef TRC_HAVE_SCREEN
    PageLines lines(&lines_data, &texts, &times);
    ScreenLines screen(setup.columns, setup.rows, setup.encoding, &lines);
    // Typed input, which may hold passwords, only when asked for.
    TypedInput typed(setup.encoding);
    ScreenMoment last;
    ScreenReplay::Sent sent;
    if (show_typed) {
      sent = [&](const char* bytes, std::size_t size, const ScreenMoment& at) {
        last = at;
        typed.Feed(bytes, size,
                   [&](const std::string& line) { lines.TakeTyped(line, at); });
      };
    }
    ReplaySession(recording, setup, ReplayLimit(), &screen, nullptr, sent,
                  &clock);
    typed.Finish([&](const std::string& line) { lines.TakeTyped(line, last); });
    if (!lines.ok() || !texts.Flush()) {
      return Fail(command, "cannot keep the text of the records", 2);
    }
#endif
    lines_data.Finish();
  }
  CloseData(page);
  if (StopRequested()) {
    output.Finish(&status);
    return status;
  }

  bool read = true;
  tables = 0;
  count.tables.ForEachInOrder(
      [&](const std::string&, const std::string&, const Table& table) {
        read = WriteTableData(page, "rows-" + std::to_string(tables++), &rows,
                              table.start, table.rows, &texts, show_typed);
        return read;
      });
  if (read && count.outside.rows > 0) {
    read = WriteTableData(page, "rows-" + std::to_string(tables), &rows,
                          count.outside.start, count.outside.rows, &texts,
                          show_typed);
  }
  if (!read) return Fail(command, "cannot read the table of records", 2);

  // The cast goes into the page as it is made, packed.
  OpenData(page, "cast");
  PackedText cast_data(page, /*background=*/true);
  PackedCastSink cast(&cast_data);
  const std::string cast_header =
      CastHeader(recording, setup.columns, setup.rows);
  cast.Write(cast_header.data(), cast_header.size());
  CastWriter writer(&cast, setup, clock, show_typed);
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &writer);
  writer.Finish();
  if (!cast_data.Finish()) {
    return Fail(command, "cannot pack the session for the page", 2);
  }
  CloseData(page);
  page->Write("<script>");
  ScriptWriter player(page);
  player.Write(kPlayerScript, std::strlen(kPlayerScript));
  player.Release();
  page->Write("</script>\n<script>");
  ScriptWriter script(page);
  script.Write(kPageScript, std::strlen(kPageScript));
  script.Release();
  page->Write("</script>\n</body>\n</html>\n");
  if (!output.Finish(&status, !summary.stopped)) return status;
  return ScanStatus(command, path, summary, note);
#endif
}

}  // namespace trc
