// trc list's lines: one per record, with the damage met, in text or as
// JSON Lines, written to Out() and nothing else.
#include "read/record_listing.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/file_jobs.h"
#include "cli/json.h"
#include "read/clock_text.h"
#include "read/open_recording.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"
#include "read/text_encoding.h"
#include "read/true_time.h"

namespace trc {
namespace {

std::string DescribeDamage(const Damage& damage) {
  std::string text;
  auto add = [&](const std::string& part) {
    if (!text.empty()) text += "; ";
    text += part;
  };
  if (damage.length_repaired) add("empty length field repaired");
  if (damage.dropped) {
    add("wrong length: no data, dropped");
  } else if (damage.wrong_length) {
    add("wrong length: real length " + std::to_string(damage.real_length));
  }
  if (damage.unreadable_head) {
    add(damage.skipped > 0 ? "unreadable head: " +
                                 std::to_string(damage.skipped) +
                                 " bytes passed over to the next record"
                           : std::string("unreadable head"));
  }
  if (damage.past_the_end) {
    add("length past the end of the file: " + std::to_string(damage.skipped) +
        " bytes passed over to the next record");
  }
  if (damage.doubled_marker) {
    add("doubled marker: " + std::to_string(damage.skipped) +
        " bytes passed over to the next record");
  }
  if (damage.cut_short) add("end of file inside the record");
  return text;
}

// Text of a head's field, from the last one asked when it is the same: a
// recording's records mostly repeat their tag and direction.
class PrintableCache {
 public:
  const std::string& Of(const std::string& bytes) {
    if (!valid_ || bytes != bytes_) {
      bytes_ = bytes;
      text_ = Printable(bytes);
      valid_ = true;
    }
    return text_;
  }

 private:
  bool valid_ = false;
  std::string bytes_;
  std::string text_;
};

// Appends text, padded with spaces to width on the left (right) or the
// right, as printf's %*s (%-*s) would.
void AppendPadded(std::string* line, const char* text, std::size_t size,
                  std::size_t width, bool left) {
  if (!left && size < width) line->append(width - size, ' ');
  line->append(text, size);
  if (left && size < width) line->append(width - size, ' ');
}
void AppendPadded(std::string* line, const std::string& text,
                  std::size_t width, bool left) {
  AppendPadded(line, text.data(), text.size(), width, left);
}

void AppendNumber(std::string* line, long long number, std::size_t width) {
  char digits[24];
  const std::to_chars_result made =
      std::to_chars(digits, digits + sizeof digits, number);
  AppendPadded(line, digits, static_cast<std::size_t>(made.ptr - digits),
               width, false);
}

class TextLister : public EntryHandler {
 public:
  explicit TextLister(const TrueClock& clock) : clock_(clock) {}
  bool facts = false;
  // The line of printf's "%10lld  %-3s  %s  %5s  %s%s%s\n": offset, tag,
  // direction, length, time and the damage, formed by hand.
  bool HandleEntry(const RecordEntry& entry) override {
    const RecordTime at = clock_.At(entry);
    if (!facts && IsSessionFacts(entry)) return true;
    line_.clear();
    AppendNumber(&line_, static_cast<long long>(entry.offset), 10);
    line_ += "  ";
    if (entry.has_record) {
      AppendPadded(&line_, entry.tag.empty() ? dash_ : tags_.Of(entry.tag), 3,
                   true);
      line_ += "  ";
      line_ += directions_.Of(entry.direction);
      line_ += "  ";
      AppendNumber(&line_, entry.length, 5);
      line_ += "  ";
      if (at.has_clock && at.certain) {
        line_ += ClockText(at.unix_ms);
      } else {
        if (at.has_clock) line_ += "??:";
        line_ += minutes_.Of(entry.minute);
        line_ += ':';
        line_ += seconds_.Of(entry.second);
      }
    } else {
      line_ += "-    -      -  -";
    }
    const std::string damage = DescribeDamage(entry.damage);
    if (!damage.empty()) {
      line_ += "  ";
      line_ += damage;
    }
    line_ += '\n';
    std::fwrite(line_.data(), 1, line_.size(), Out());
    return true;
  }

 private:
  // The clock text of the last second asked, which many records share.
  const std::string& ClockText(std::int64_t unix_ms) {
    std::int64_t second = unix_ms / 1000;
    if (unix_ms % 1000 < 0) --second;
    if (!has_clock_text_ || second != clock_second_) {
      clock_text_ = Utc8ClockText(unix_ms);
      clock_second_ = second;
      has_clock_text_ = true;
    }
    return clock_text_;
  }

  TrueClock clock_;
  std::string line_;
  const std::string dash_ = "-";
  PrintableCache tags_;
  PrintableCache directions_;
  PrintableCache minutes_;
  PrintableCache seconds_;
  bool has_clock_text_ = false;
  std::int64_t clock_second_ = 0;
  std::string clock_text_;
};

class JsonLister : public EntryHandler {
 public:
  explicit JsonLister(const TrueClock& clock) : clock_(clock) {}
  bool facts = false;
  bool HandleEntry(const RecordEntry& entry) override {
    const RecordTime at = clock_.At(entry);
    if (!facts && IsSessionFacts(entry)) return true;
    line_ = "{";
    if (const std::string* file = JobFile()) {
      AppendJsonFile(&line_, PathForJson(*file), ": ", ", ");
      line_ += ", ";
    }
    line_ += "\"offset\": " + std::to_string(entry.offset);
    if (entry.has_record) {
      line_ += ", \"tag\": ";
      AppendJsonString(&line_, GbkToUtf8(entry.tag));
      line_ += ", \"direction\": ";
      AppendJsonString(&line_, GbkToUtf8(entry.direction));
      line_ += ", \"length\": " + std::to_string(entry.length);
      line_ += ", \"time\": ";
      AppendJsonString(&line_, GbkToUtf8(entry.minute + ":" + entry.second));
    } else {
      line_ +=
          ", \"tag\": null, \"direction\": null, \"length\": null, "
          "\"time\": null";
    }
    const Damage& damage = entry.damage;
    line_ += ", \"damage\": [";
    bool first = true;
    auto add = [&](const char* kind) {
      if (!first) line_ += ", ";
      first = false;
      line_ += std::string("\"") + kind + "\"";
    };
    if (damage.length_repaired) add("length_repaired");
    if (damage.wrong_length) add("wrong_length");
    if (damage.dropped) add("dropped");
    if (damage.unreadable_head) add("unreadable_head");
    if (damage.past_the_end) add("length_past_end");
    if (damage.doubled_marker) add("doubled_marker");
    if (damage.cut_short) add("end_of_file");
    line_ += "]";
    if (damage.wrong_length) {
      line_ += ", \"real_length\": " + std::to_string(damage.real_length);
    }
    if (damage.skipped > 0) {
      line_ += ", \"skipped\": " + std::to_string(damage.skipped);
    }
    // The true time, where a head was read.
    if (entry.has_record) {
      line_ += ", \"clock\": ";
      if (at.has_clock && at.certain) {
        AppendJsonString(&line_, Utc8DateTimeText(at.unix_ms));
      } else {
        line_ += "null";
      }
      line_ += ", \"seconds\": ";
      if (at.certain) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", at.Seconds());
        line_ += seconds;
      } else {
        line_ += "null";
      }
      line_ += at.certain ? ", \"certain\": true" : ", \"certain\": false";
    }
    line_ += "}\n";
    std::fwrite(line_.data(), 1, line_.size(), Out());
    return true;
  }

 private:
  TrueClock clock_;
  std::string line_;
};

}  // namespace

int ListRecords(const char* command, const std::string& path, bool json_lines,
                bool facts) {
  int status = 0;
  Recording recording;
  std::string note;
  if (!OpenRecording(command, path, &recording, &note, &status)) {
    return status;
  }

  const TrueClock clock = ClockOf(recording);
  TextLister text(clock);
  JsonLister json(clock);
  EntryHandler* lister = json_lines
                             ? static_cast<EntryHandler*>(&json)
                             : static_cast<EntryHandler*>(&text);
  text.facts = json.facts = facts;
  // Of the data only the session facts' is read, to tell them apart.
  ScanOptions options;
  options.keep_data = false;
  options.keep_tag = kFactsTag;
  ScanSummary summary =
      recording.Scan(recording.records_start(), options, lister);
  std::fflush(Out());
  return ScanStatus(command, path, summary, note);
}

}  // namespace trc
