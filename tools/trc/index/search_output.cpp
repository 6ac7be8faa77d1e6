// The forms trc search prints its hits in: grep's lines, JSON Lines, the
// screen at a hit, and the page of hits with links into the recordings'
// own pages.
#include "index/search_output.h"

#include <cstring>
#include <map>

#include "cli/escaped_text.h"
#include "cli/arguments.h"
#include "cli/escaped_text.h"
#include "export/export_formats.h"
#include "index/index_times.h"
#include "cli/json.h"
#include "os/index_files.h"
#include "export/output_target.h"
#include "read/recording_reader.h"
#include "screen/screen_replay.h"
#include "read/session_facts.h"
#include "screen/screen_lines.h"
#include "read/text_encoding.h"

namespace trc {
namespace {

// A terminal shows no control characters of recorded text.
std::string Visible(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    shown += (byte < 0x20 || byte == 0x7F) ? '?' : c;
  }
  return shown;
}

}  // namespace

bool HitMatcher::Prepare(const SearchQuery& query, std::string* error) {
  return pattern_.Prepare(query, error);
}

std::vector<std::pair<std::size_t, std::size_t>> HitMatcher::Ranges(
    const std::string& text) const {
  return pattern_.Matches(text);
}

namespace {

// A line's time as list shows it: the clock time, or "??:mm:ss" where
// whole hours may be missing from it (its minute and second are right).
std::string LineClock(const IndexedLine& line) {
  const std::string clock = ClockText(line.time);
  return line.certain ? clock : "??" + clock.substr(13);
}

// The seconds from the start, "+12.5 s", or the least they can be.
std::string LineSeconds(const IndexedLine& line) {
  return "+" + SecondsText(line.seconds) +
         (line.certain ? " s" : " s or later");
}

}  // namespace

std::string HitLine(const SearchHit& hit, const IndexedLine& line,
                    const std::vector<std::pair<std::size_t, std::size_t>>&
                        ranges,
                    bool highlight) {
  std::string out = EscapedPath(hit.path) + (hit.gone ? " (gone)" : "") +
                    "  " + Printable(line.tag) +
                    (line.typed ? " typed" : "") + "  " + LineClock(line) +
                    " (" + LineSeconds(line) + ")  #" +
                    std::to_string(line.record) + "  ";
  std::size_t at = 0;
  for (const auto& range : ranges) {
    if (range.first < at || range.second > line.text.size()) continue;
    out += Visible(line.text.substr(at, range.first - at));
    const std::string match =
        Visible(line.text.substr(range.first, range.second - range.first));
    out += highlight ? "\x1b[1;31m" + match + "\x1b[0m" : match;
    at = range.second;
  }
  out += Visible(line.text.substr(at)) + "\n";
  return out;
}

std::string HitJson(const SearchHit& hit) {
  std::string out = "{";
  AppendJsonFile(&out, hit.path, ":", ",");
  out += ",\"host\":";
  AppendJsonString(&out, hit.host);
  out += ",\"gone\":";
  out += hit.gone ? "true" : "false";
  out += ",\"tag\":";
  AppendJsonString(&out, hit.line.tag);
  out += ",\"typed\":";
  out += hit.line.typed ? "true" : "false";
  // Where whole hours may be missing, the clock is not known (as list
  // says it); the seconds are the least they can be, as play counts them.
  out += ",\"time\":";
  if (hit.line.certain) {
    AppendJsonString(&out, ClockText(hit.line.time));
  } else {
    out += "null";
  }
  out += ",\"seconds\":" + SecondsText(hit.line.seconds) +
         ",\"certain\":" + (hit.line.certain ? "true" : "false") +
         ",\"record\":" + std::to_string(hit.line.record) + ",\"text\":";
  AppendJsonString(&out, hit.line.text);
  out += "}\n";
  return out;
}

std::string HitScreen(const SearchHit& hit) {
  Recording recording;
  if (hit.gone || !StatusOf(hit.path).regular ||
      recording.Open(hit.path) != OpenResult::kOpened) {
    return "  (the recording is gone: '" + EscapedPath(hit.path) +
           "' holds another recording now, or none, so its screen cannot "
           "be shown)\n";
  }
  SessionOptions session;
  session.take_tag = true;
  session.tag_given = true;
  session.tag = hit.line.tag;
  const SessionSetup setup = ReadSessionSetup(recording, session);
  ScreenLines screen(setup.columns, setup.rows, setup.encoding, nullptr);
  ReplayLimit limit;
  limit.kind = ReplayLimit::kEntry;
  limit.entry = hit.line.record > 0 ? hit.line.record : 1;
  ReplaySession(recording, setup, limit, &screen, nullptr);
  std::vector<std::string> rows = screen.Rows(false);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (const std::string& row : rows) out += "  | " + Visible(row) + "\n";
  out += "  (replay from here: trc play " + ShellWord(hit.path) + " --from " +
         SecondsText(hit.line.seconds) + ")\n";
  return out;
}

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

bool WriteHitsPage(const std::vector<SearchHit>& hits,
                   const std::string& pattern, const std::string& out,
                   const std::string& pages_directory,
                   const std::string& pages_link, bool typed,
                   bool overwrite, std::string* error) {
  // OUT is checked first; it is put in place once whole.
  OutputTarget target;
  if (!target.Open(out, {}, overwrite, error)) return false;
  // The recordings' own pages, one for each recording still there.
  std::map<std::int64_t, std::string> pages;
  for (const SearchHit& hit : hits) {
    if (hit.gone || pages.count(hit.recording_id) != 0) continue;
    pages[hit.recording_id] = "";
    if (!StatusOf(hit.path).regular) continue;
    int failure = 0;
    if (!MakePrivateDirectories(pages_directory, &failure)) {
      *error = "cannot make the directory '" + EscapedPath(pages_directory) +
               "': " + std::strerror(failure);
      return false;
    }
    const std::string name =
        "recording-" + std::to_string(hit.recording_id) + ".html";
    Arguments arguments;
    arguments.operands.push_back(hit.path);
    arguments.options["--output"].push_back(pages_directory + "/" + name);
    arguments.options["--overwrite"].push_back("");
    if (typed) arguments.options["--input"].push_back("");
    if (ExportHtml(arguments, SessionOptions()) != 2) {
      pages[hit.recording_id] = pages_link + "/" + name;
    }
  }

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>trc search: " + HtmlEscaped(pattern) +
      "</title>\n<style>body{font-family:sans-serif}"
      "td{padding:2px 8px;vertical-align:top}"
      "td.text{font-family:monospace;white-space:pre}"
      "tr.gone{color:#888}</style>\n</head>\n<body>\n<h1>" +
      HtmlEscaped(pattern) + "</h1>\n<p>" + std::to_string(hits.size()) +
      (hits.size() == 1 ? " line" : " lines") +
      ".</p>\n<table>\n<tr><th>recording</th><th>tag</th><th>time</th>"
      "<th>from the start</th><th>record</th><th>text</th></tr>\n";
  for (const SearchHit& hit : hits) {
    const std::string& link = pages[hit.recording_id];
    const std::string seconds = SecondsText(hit.line.seconds);
    page += hit.gone ? "<tr class=\"gone\">" : "<tr>";
    page += "<td>" + HtmlEscaped(EscapedPath(hit.path)) +
            (hit.gone ? " (gone)" : "") +
            "</td><td>" + HtmlEscaped(Printable(hit.line.tag)) +
            (hit.line.typed ? " typed" : "") + "</td><td>" +
            LineClock(hit.line) +
            (hit.line.certain ? "" : " (uncertain)") + "</td><td>";
    if (!link.empty()) {
      page += "<a href=\"" + HtmlEscaped(link) + "#t=" + seconds + "\">+" +
              seconds + " s</a>";
    } else {
      page += "+" + seconds + " s";
    }
    page += "</td><td>#" + std::to_string(hit.line.record) +
            "</td><td class=\"text\">" + HtmlEscaped(hit.line.text) +
            "</td></tr>\n";
  }
  page += "</table>\n</body>\n</html>\n";

  if (std::fwrite(page.data(), 1, page.size(), target.stream()) !=
      page.size()) {
    *error = target.WriteFailure();
    return false;
  }
  return target.Commit(error);
}

}  // namespace trc
