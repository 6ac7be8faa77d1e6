// The index's lines: each tag's received data replayed through the screen
// model, every line it gives stored with the time it appeared and the
// entry that completed it (trc screen --record N shows it whole), and
// when each part of it first stood where it grew over several. Typed
// lines are the S data of the tag, edited as a line editor would
// (backspace, Ctrl-U), ended by carriage return or line feed; keys such as
// the arrows are shown as <Up> and the like.
#include "index/index_lines.h"

#include <map>
#include <set>
#include <vector>

#include "cli/console.h"
#include "index/normal_form.h"
#include "read/true_time.h"
#include "screen/screen_lines.h"
#include "screen/screen_replay.h"
#include "read/session_facts.h"
#include "read/text_encoding.h"

namespace trc {
namespace {

// The Unix time of a moment: the clock the records tell, else the start
// plus the seconds.
double TimeOf(const ScreenMoment& at, double start) {
  if (at.clock != 0) {
    const double whole = static_cast<double>(static_cast<std::int64_t>(at.seconds));
    return static_cast<double>(at.clock) + (at.seconds - whole);
  }
  return start + at.seconds;
}

}  // namespace

IndexedLine IndexedLineOf(const ScreenLine& line, const std::string& tag,
                          double start) {
  IndexedLine indexed;
  indexed.tag = tag;
  indexed.seconds = line.appeared.seconds;
  indexed.time = TimeOf(line.appeared, start);
  indexed.certain = line.appeared.certain;
  indexed.record = line.record > 0 ? line.record : line.appeared.record;
  indexed.text = line.text;
  if (line.steps.size() > 1) {
    for (const LineStep& step : line.steps) {
      IndexedStep part;
      part.length = step.length;
      part.time = TimeOf(step.at, start);
      part.seconds = step.at.seconds;
      part.record = step.at.record;
      part.certain = step.at.certain;
      indexed.steps.push_back(part);
    }
  }
  ComposeLine(&indexed);
  return indexed;
}

namespace {

// The model's lines to the index's sink, until the sink says stop.
class ModelLines : public ScreenLineSink {
 public:
  ModelLines(const std::string& tag, double start, LineSink* sink)
      : tag_(tag), start_(start), sink_(sink) {}
  void TakeLine(const ScreenLine& line) override {
    if (stopped_ || line.text.empty()) return;
    stopped_ = !sink_->TakeLine(IndexedLineOf(line, tag_, start_));
  }
  bool stopped() const { return stopped_; }

 private:
  std::string tag_;
  double start_;
  LineSink* sink_;
  bool stopped_ = false;
};

// Lines typed: what a line editor would hold when Enter was pressed.
class TypedLines : public EntryHandler {
 public:
  TypedLines(const Recording& recording, const SessionSetup& setup,
             double start, LineSink* sink)
      : setup_(setup), start_(start), sink_(sink),
        clock_(ClockOf(recording)), converter_(setup.encoding) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (StopRequested()) return false;
    const RecordTime time = clock_.At(entry);
    if (IsSessionFacts(entry)) return true;
    ++entries_;
    if (!entry.has_record || entry.damage.dropped || entry.tag != setup_.tag ||
        entry.direction != "S") {
      return true;
    }
    now_.record = entries_;
    now_.seconds = time.Seconds();
    now_.clock = time.has_clock ? time.unix_ms / 1000 : 0;
    now_.certain = time.certain;
    bool go_on = true;
    entry.ForEachPiece([this, &go_on](const char* bytes, std::size_t count) {
      text_.clear();
      converter_.Convert(bytes, count, &text_);
      go_on = Add(text_);
      return go_on;
    });
    return go_on;
  }

  bool Finish() { return End(); }

 private:
  bool Add(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (escape_ > 0) {
        // ESC [ ... final, or ESC O x: a key such as an arrow.
        if (escape_ == 1) {
          escape_ = (c == '[' || c == 'O') ? 2 : 0;
        } else if (c >= 0x40 && c <= 0x7E) {
          static const std::map<char, const char*> kKeys = {
              {'A', "<Up>"},   {'B', "<Down>"}, {'C', "<Right>"},
              {'D', "<Left>"}, {'H', "<Home>"}, {'F', "<End>"}};
          const auto key = kKeys.find(static_cast<char>(c));
          if (key != kKeys.end()) Append(key->second);
          escape_ = 0;
        }
        continue;
      }
      if (c == 0x1B) {
        escape_ = 1;
      } else if (c == '\r' || c == '\n') {
        if (!End()) return false;
      } else if (c == 0x7F || c == 0x08) {
        // One character back.
        while (!line_.empty() &&
               (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80) {
          line_.pop_back();
        }
        if (!line_.empty()) line_.pop_back();
      } else if (c == 0x15) {
        line_.clear();
      } else if (c == '\t') {
        Append("<Tab>");
      } else if (c >= 0x20) {
        Append(std::string(1, static_cast<char>(c)));
      }
    }
    return true;
  }
  void Append(const std::string& text) {
    if (line_.empty()) began_ = now_;
    line_ += text;
  }
  bool End() {
    if (line_.empty()) return true;
    IndexedLine line;
    line.tag = setup_.tag;
    line.typed = true;
    line.seconds = began_.seconds;
    line.time = TimeOf(began_, start_);
    line.certain = began_.certain;
    line.record = now_.record;
    line.text = ComposedText(line_);
    line_.clear();
    return sink_->TakeLine(line);
  }

  SessionSetup setup_;
  double start_;
  LineSink* sink_;
  TrueClock clock_;
  TextConverter converter_;
  long entries_ = 0;
  ScreenMoment now_;
  ScreenMoment began_;
  std::string line_;
  std::string text_;
  int escape_ = 0;
};

// The tags of a recording's records, in the order they first appear, and
// its damage.
class TagList : public EntryHandler {
 public:
  bool HandleEntry(const RecordEntry& entry) override {
    SessionFacts facts;
    if (IsSessionFacts(entry)) {
      if (user.empty() && ParseSessionFacts(entry.data, &facts) &&
          facts.has_user) {
        user = facts.user;
      }
    } else if (entry.has_record && seen_.insert(entry.tag).second) {
      tags.push_back(entry.tag);
    }
    if (entry.damage.Any()) {
      ++damaged;
      if (damaged == 1) first_damage = entry.offset;
    }
    return !StopRequested();
  }
  std::vector<std::string> tags;
  std::string user;  // who recorded it, as trc record's facts say
  long damaged = 0;
  std::int64_t first_damage = 0;

 private:
  std::set<std::string> seen_;
};

}  // namespace

LinesSummary ReadIndexLines(const Recording& recording, bool input,
                            LineSink* sink) {
  LinesSummary summary;
  const RecordingTimes times = ReadRecordingTimes(recording);
  if (times.has_clock) {
    summary.start = static_cast<double>(times.start_unix_ms) / 1000;
  }
  summary.duration = times.last.Seconds();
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
  summary.user = list.user;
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
    ModelLines lines(tag, summary.start, sink);
    const ScanSummary replayed = ReplayScreenLines(recording, setup, &lines);
    if (replayed.read_failed) summary.read_failed = true;
    if (replayed.stopped || lines.stopped() || StopRequested()) {
      summary.stopped = true;
      return summary;
    }
    if (input) {
      TypedLines typed(recording, setup, summary.start, sink);
      const ScanSummary read =
          recording.Scan(recording.records_start(), ScanOptions(), &typed);
      if (read.stopped || !typed.Finish()) {
        summary.stopped = true;
        return summary;
      }
    }
  }
  return summary;
}

}  // namespace trc
