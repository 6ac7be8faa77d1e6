// The index's lines from today's reader and terminal emulator: each tag's
// received data is replayed on a TerminalScreen, and after every record
// the rows shown are compared with those before it. A row is given when it
// scrolls off, or when it leaves the screen otherwise (erased, overwritten
// by text that does not extend it, the alternate screen left); the rows
// still shown at the end are given last. Each line carries the entry and
// time at which it first stood there. Typed lines are the S data of the
// tag, edited as a line editor would (backspace, Ctrl-U) and ended by
// carriage return or line feed.
#include "index/screen_lines.h"

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "console.h"
#include "record_time.h"
#include "session_facts.h"
#include "terminal_screen.h"
#include "text_encoding.h"

namespace trc {
namespace {

// When and where a line first stood on the screen.
struct Appearance {
  long record = 0;
  double seconds = 0;
};

struct ShownRow {
  std::string text;
  Appearance appeared;
};

class Collected : public ScrolledLines {
 public:
  void TakeLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Lines typed: what a line editor would hold when Enter was pressed.
class TypedLines {
 public:
  // Adds typed UTF-8 text; each line it ends goes to *ended.
  void Add(const std::string& text, const Appearance& now,
           std::vector<ShownRow>* ended) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (escape_ > 0) {
        // ESC [ ... final, or ESC O x: a key such as an arrow.
        if (escape_ == 1) {
          escape_ = (c == '[' || c == 'O') ? 2 : 0;
        } else if (c >= 0x40 && c <= 0x7E) {
          static const std::map<char, const char*> kKeys = {
              {'A', "<Up>"}, {'B', "<Down>"}, {'C', "<Right>"},
              {'D', "<Left>"}, {'H', "<Home>"}, {'F', "<End>"}};
          const auto key = kKeys.find(static_cast<char>(c));
          if (key != kKeys.end()) Append(key->second, now);
          escape_ = 0;
        }
        continue;
      }
      if (c == 0x1B) {
        escape_ = 1;
      } else if (c == '\r' || c == '\n') {
        if (!line_.text.empty()) ended->push_back(line_);
        line_ = ShownRow();
      } else if (c == 0x7F || c == 0x08) {
        // One character back.
        while (!line_.text.empty() &&
               (static_cast<unsigned char>(line_.text.back()) & 0xC0) == 0x80) {
          line_.text.pop_back();
        }
        if (!line_.text.empty()) line_.text.pop_back();
      } else if (c == 0x15) {
        line_.text.clear();
      } else if (c == '\t') {
        Append("<Tab>", now);
      } else if (c >= 0x20) {
        Append(std::string(1, static_cast<char>(c)), now);
      }
    }
  }
  void Finish(std::vector<ShownRow>* ended) {
    if (!line_.text.empty()) ended->push_back(line_);
    line_ = ShownRow();
  }

 private:
  void Append(const std::string& text, const Appearance& now) {
    if (line_.text.empty()) line_.appeared = now;
    line_.text += text;
  }
  ShownRow line_;
  int escape_ = 0;
};

// Replays one tag, handing on its lines.
class TagReplay : public EntryHandler {
 public:
  TagReplay(const Recording& recording, const SessionSetup& setup,
            double start, bool input, LineSink* sink)
      : setup_(setup),
        start_(start),
        input_(input),
        sink_(sink),
        clock_(ClockOf(recording)),
        screen_(setup.columns, setup.rows, &scrolled_),
        received_(setup.encoding),
        typed_converter_(setup.encoding) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (StopRequested()) return false;
    if (entry.has_record) {
      now_.seconds = static_cast<double>(
          clock_.SecondsAt(entry.minute.c_str(), entry.second.c_str()));
      if (now_.seconds > duration_) duration_ = now_.seconds;
    }
    if (IsSessionFacts(entry)) {
      int columns = 0, rows = 0;
      if (SizeOfFacts(entry, setup_, &columns, &rows)) {
        if (sized_) {
          screen_.Resize(columns, rows);
          if (!Compare()) return false;
        }
        sized_ = true;
      }
      return true;
    }
    ++entries_;
    now_.record = entries_;
    if (!entry.has_record || entry.damage.dropped || entry.tag != setup_.tag) {
      return true;
    }
    if (entry.direction == "R") {
      entry.ForEachPiece([this](const char* bytes, std::size_t count) {
        text_.clear();
        received_.Convert(bytes, count, &text_);
        screen_.Write(text_);
        return true;
      });
      return Compare();
    }
    if (input_ && entry.direction == "S") {
      std::vector<ShownRow> ended;
      entry.ForEachPiece([this, &ended](const char* bytes, std::size_t count) {
        text_.clear();
        typed_converter_.Convert(bytes, count, &text_);
        typed_.Add(text_, now_, &ended);
        return true;
      });
      for (const ShownRow& line : ended) {
        if (!Give(line, true)) return false;
      }
    }
    return true;
  }

  // Gives the rows still shown, and a typed line not ended.
  bool Finish() {
    text_.clear();
    received_.Finish(&text_);
    screen_.Write(text_);
    if (!Compare()) return false;
    for (const ShownRow& row : shown_) {
      if (!Give(row, false)) return false;
    }
    shown_.clear();
    std::vector<ShownRow> ended;
    typed_.Finish(&ended);
    for (const ShownRow& line : ended) {
      if (!Give(line, true)) return false;
    }
    return true;
  }

  double duration() const { return duration_; }

 private:
  bool Give(const ShownRow& row, bool typed) {
    IndexedLine line;
    line.tag = setup_.tag;
    line.typed = typed;
    line.seconds = row.appeared.seconds;
    line.time = start_ + row.appeared.seconds;
    line.record = row.appeared.record;
    line.text = row.text;
    return sink_->TakeLine(line);
  }

  // Compares the rows now shown with those before the last record, giving
  // the lines that went.
  bool Compare() {
    std::vector<std::string> rows = screen_.Rows(false);
    std::vector<ShownRow> now(rows.size());
    std::vector<bool> claimed(rows.size(), false);
    std::unordered_multimap<std::string, std::size_t> where;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      now[i].text = rows[i];
      now[i].appeared = now_;
      if (!rows[i].empty()) where.emplace(rows[i], i);
    }
    std::vector<bool> scrolled_used(scrolled_.lines.size(), false);
    for (const ShownRow& before : shown_) {
      // Scrolled off: given with the time it appeared.
      bool gone = false;
      for (std::size_t s = 0; s < scrolled_.lines.size(); ++s) {
        if (!scrolled_used[s] && scrolled_.lines[s] == before.text) {
          scrolled_used[s] = true;
          gone = true;
          break;
        }
      }
      if (gone) {
        if (!Give(before, false)) return false;
        continue;
      }
      // Still shown, perhaps moved: keeps its time.
      bool kept = false;
      auto range = where.equal_range(before.text);
      for (auto it = range.first; it != range.second; ++it) {
        if (!claimed[it->second]) {
          claimed[it->second] = true;
          now[it->second].appeared = before.appeared;
          kept = true;
          break;
        }
      }
      // Extended (a command being typed, more output on its line).
      for (std::size_t i = 0; !kept && i < rows.size(); ++i) {
        if (!claimed[i] && rows[i].size() > before.text.size() &&
            rows[i].compare(0, before.text.size(), before.text) == 0) {
          claimed[i] = true;
          now[i].appeared = before.appeared;
          kept = true;
        }
      }
      if (!kept && !Give(before, false)) return false;
    }
    // Lines that appeared and scrolled off within the record.
    for (std::size_t s = 0; s < scrolled_.lines.size(); ++s) {
      if (scrolled_used[s] || scrolled_.lines[s].empty()) continue;
      if (!Give(ShownRow{scrolled_.lines[s], now_}, false)) return false;
    }
    scrolled_.lines.clear();
    shown_.clear();
    for (ShownRow& row : now) {
      if (!row.text.empty()) shown_.push_back(std::move(row));
    }
    return true;
  }

  SessionSetup setup_;
  double start_;
  bool input_;
  LineSink* sink_;
  RecordClock clock_;
  Collected scrolled_;
  TerminalScreen screen_;
  TextConverter received_;
  TextConverter typed_converter_;
  TypedLines typed_;
  std::vector<ShownRow> shown_;  // non-empty rows, top to bottom
  Appearance now_;
  long entries_ = 0;
  bool sized_ = false;
  double duration_ = 0;
  std::string text_;
};

// The tags of a recording's records, in the order they first appear.
class TagList : public EntryHandler {
 public:
  bool HandleEntry(const RecordEntry& entry) override {
    if (entry.has_record && !IsSessionFacts(entry) &&
        seen_.insert(entry.tag).second) {
      tags.push_back(entry.tag);
    }
    if (entry.damage.Any()) {
      ++damaged;
      if (damaged == 1) first_damage = entry.offset;
    }
    return !StopRequested();
  }
  std::vector<std::string> tags;
  long damaged = 0;
  std::int64_t first_damage = 0;

 private:
  std::set<std::string> seen_;
};

}  // namespace

LinesSummary ReadScreenLines(const Recording& recording, bool input,
                             LineSink* sink) {
  LinesSummary summary;
  trlog::platform::CalendarTime start = {};
  if (ParseHeaderTime(recording.header().text, &start)) {
    summary.start = static_cast<double>(UnixTimeOfUtc8(start));
  }
  TagList list;
  ScanOptions options;
  options.keep_data = false;
  options.keep_tag = kFactsTag;
  const ScanSummary scan =
      recording.Scan(recording.records_start(), options, &list);
  summary.read_failed = scan.read_failed;
  if (scan.stopped) {
    summary.stopped = true;
    return summary;
  }
  if (list.damaged > 0) {
    summary.damage = std::to_string(list.damaged) + " damaged entr" +
                     (list.damaged == 1 ? "y" : "ies") + ", the first at " +
                     std::to_string(list.first_damage);
  }
  for (const std::string& tag : list.tags) {
    if (!summary.tags.empty()) summary.tags += ",";
    summary.tags += tag;
    SessionOptions session;
    session.take_tag = true;
    session.tag_given = true;
    session.tag = tag;
    const SessionSetup setup = ReadSessionSetup(recording, session);
    if (!summary.facts.empty()) summary.facts += "; ";
    summary.facts += "tag=" + tag + " columns=" +
                     std::to_string(setup.columns) +
                     " rows=" + std::to_string(setup.rows) +
                     " encoding=" + setup.encoding_name;
    TagReplay replay(recording, setup, summary.start, input, sink);
    const ScanSummary tag_scan =
        recording.Scan(recording.records_start(), ScanOptions(), &replay);
    if (tag_scan.read_failed) summary.read_failed = true;
    if (tag_scan.stopped || !replay.Finish()) {
      summary.stopped = true;
      return summary;
    }
    if (replay.duration() > summary.duration) {
      summary.duration = replay.duration();
    }
  }
  return summary;
}

}  // namespace trc
