// trc export --format html: one page per recording that opens offline: the
// session in the web player, its JavaScript and CSS inlined, the facts of
// the header line and the session, and a table of the records per tag and
// direction with their damage, whose times move the player there.
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "asciicast_writer.h"
#include "export_formats.h"
#include "json.h"
#include "recording_command.h"
#include "text_encoding.h"
#ifdef TRC_HAVE_PLAYER
#include "player_assets.h"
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
std::string ScriptText(const std::string& text) {
  const char kEnd[] = "</script";
  const std::size_t length = sizeof kEnd - 1;
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    bool end = text.size() - at >= length;
    for (std::size_t i = 0; end && i < length; ++i) {
      end = std::tolower(static_cast<unsigned char>(text[at + i])) == kEnd[i];
    }
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') ||
        byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", byte);
      safe += code;
      continue;
    }
    safe += text[at];
    if (end) safe += '\\';
  }
  return safe;
}

std::string DamageText(const Damage& damage) {
  std::vector<std::string> parts;
  if (damage.length_repaired) parts.push_back("empty length field repaired");
  if (damage.dropped) {
    parts.push_back("wrong length, no data: dropped");
  } else if (damage.wrong_length) {
    parts.push_back("wrong length, real length " +
                    std::to_string(damage.real_length));
  }
  if (damage.unreadable_head) parts.push_back("unreadable head");
  if (damage.cut_short) parts.push_back("end of file inside the record");
  std::string text;
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : "; ") + part;
  }
  return text;
}

struct Row {
  long number;  // as trc list lists it
  std::int64_t offset;
  std::string time;  // "mm:ss" of the head
  std::int64_t seconds;
  std::uint32_t length;
  std::string damage;
};

struct Resize {
  std::int64_t seconds;
  int columns, rows;
};

// Gathers the rows of the tables and the resizes.
class PageScan : public EntryHandler {
 public:
  PageScan(const SessionSetup& setup, const RecordClock& clock)
      : setup_(setup), clock_(clock) {}

  bool HandleEntry(const RecordEntry& entry) override {
    std::int64_t seconds = last_seconds_;
    if (entry.has_record) {
      seconds = clock_.SecondsAt(entry.minute.c_str(), entry.second.c_str());
      last_seconds_ = seconds;
    }
    if (IsSessionFacts(entry)) {
      Resize resize = {seconds, 0, 0};
      if (SizeOfFacts(entry, setup_, &resize.columns, &resize.rows)) {
        resizes.push_back(resize);
      }
      return true;
    }
    Row row = {++entries, entry.offset, "", seconds, entry.length,
               DamageText(entry.damage)};
    if (!row.damage.empty()) ++damaged;
    if (!entry.has_record) {
      outside.push_back(row);
      return true;
    }
    row.time = entry.minute + ":" + entry.second;
    tables[std::make_pair(entry.tag, entry.direction)].push_back(row);
    return true;
  }

  std::map<std::pair<std::string, std::string>, std::vector<Row>> tables;
  std::vector<Row> outside;  // damage where no record was read
  std::vector<Resize> resizes;
  long entries = 0;
  long damaged = 0;

 private:
  SessionSetup setup_;
  RecordClock clock_;
  std::int64_t last_seconds_ = 0;
};

class StringSink : public CastSink {
 public:
  bool Write(const char* bytes, std::size_t count) override {
    text.append(bytes, count);
    return true;
  }
  std::string text;
};

std::string Clock(std::int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld",
                static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

void AppendFact(std::string* page, const char* name, const std::string& html) {
  *page += "<tr><th>";
  *page += name;
  *page += "</th><td>" + html + "</td></tr>\n";
}

void AppendTable(std::string* page, const std::vector<Row>& rows) {
  *page +=
      "<table class=\"records\">\n<tr><th>#</th><th>offset</th><th>time</th>"
      "<th>at</th><th>length</th><th>damage</th></tr>\n";
  for (const Row& row : rows) {
    *page += row.damage.empty() ? "<tr>" : "<tr class=\"damaged\">";
    *page += "<td>" + std::to_string(row.number) + "</td><td>" +
             std::to_string(row.offset) + "</td><td>" +
             (row.time.empty() ? "-" : FieldText(row.time)) + "</td>";
    // A record's second holds all its records: the link shows the screen
    // once they are all in, as trc screen --at shows it.
    *page += "<td><a href=\"#\" data-time=\"" + std::to_string(row.seconds) +
             ".5\">" + Clock(row.seconds) + "</a></td><td>" +
             std::to_string(row.length) + "</td><td>" +
             (row.damage.empty() ? "" : "&#9888; " + Escaped(row.damage)) +
             "</td></tr>\n";
  }
  *page += "</table>\n";
}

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

  StringSink cast;
  cast.text = CastHeader(recording, setup.columns, setup.rows);
  CastWriter writer(&cast, setup, ClockOf(recording));
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &writer);
  writer.Finish();
  PageScan scan(setup, ClockOf(recording));
  recording.Scan(recording.records_start(), ScanOptions(), &scan);

  std::string name = path;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>" + Escaped(name) + "</title>\n<style>" + kPlayerStyle +
      "</style>\n<style>" + kPageStyle + "</style>\n</head>\n<body>\n<h1>" +
      Escaped(name) + "</h1>\n<table class=\"facts\">\n";
  std::string header = recording.header().text;
  while (!header.empty() && (header.back() == '\n' || header.back() == '\r')) {
    header.pop_back();
  }
  AppendFact(&page, "Header line", "<code>" + FieldText(header) + "</code>");
  AppendFact(&page, "Scrambled", recording.scrambled() ? "yes" : "no");
  std::string size = std::to_string(setup.columns) + "x" +
                     std::to_string(setup.rows) + " (from the " +
                     setup.size_from + ")";
  for (const Resize& resize : scan.resizes) {
    if (&resize == &scan.resizes.front()) continue;  // the start
    size += ", " + std::to_string(resize.columns) + "x" +
            std::to_string(resize.rows) + " at " + Clock(resize.seconds);
  }
  AppendFact(&page, "Terminal", size);
  AppendFact(&page, "Encoding",
             setup.encoding_name + " (" +
                 (setup.encoding_from == "detected"
                      ? std::string("detected")
                      : "from the " + setup.encoding_from) +
                 ")");
  AppendFact(&page, "Player shows",
             setup.any_tag ? std::string("every tag")
                           : "tag " + FieldText(setup.tag));
  AppendFact(&page, "Entries",
             std::to_string(scan.entries) + ", " +
                 std::to_string(scan.damaged) + " with damage");
  AppendFact(&page, "Player", Escaped(kPlayerName));
  page += "</table>\n<div id=\"player\"></div>\n<h2>Records</h2>\n";
  for (const auto& table : scan.tables) {
    page += "<h3>Tag " +
            (table.first.first.empty() ? std::string("(none)")
                                       : FieldText(table.first.first)) +
            ", " +
            (table.first.second == "S"
                 ? std::string("sent (S)")
                 : table.first.second == "R"
                       ? std::string("received (R)")
                       : "direction " + FieldText(table.first.second)) +
            "</h3>\n";
    AppendTable(&page, table.second);
  }
  if (!scan.outside.empty()) {
    page += "<h3>Damage where no record could be read</h3>\n";
    AppendTable(&page, scan.outside);
  }
  std::string cast_json;
  AppendJsonString(&cast_json, cast.text);
  page += "<script type=\"application/json\" id=\"cast\">" +
          ScriptText(cast_json) + "</script>\n<script>" +
          ScriptText(kPlayerScript) +
          "</script>\n<script>\n"
          "(function () {\n"
          "  var cast = JSON.parse(document.getElementById('cast').textContent);\n"
          "  var player = AsciinemaPlayer.create({data: cast},\n"
          "      document.getElementById('player'),\n"
          "      {fit: false, preload: true});\n"
          "  window.trcPlayer = player;\n"
          "  document.querySelectorAll('a[data-time]').forEach(function (a) {\n"
          "    a.addEventListener('click', function (event) {\n"
          "      event.preventDefault();\n"
          "      player.seek(Number(a.getAttribute('data-time')));\n"
          "    });\n"
          "  });\n"
          "})();\n</script>\n</body>\n</html>\n";
  if (!WriteExport(arguments, page, &status)) return status;
  return ScanStatus(command, path, summary, note);
#endif
}

}  // namespace trc
