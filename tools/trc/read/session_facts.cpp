#include "read/session_facts.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "cli/escaped_text.h"
#include "read/clock_text.h"

namespace trc {

const char kFactsTag[] = "~TF";

namespace {

const char kFactsMark[] = "TRC-SESSION";

// Largest terminal side taken from a recording or an option.
constexpr int kMostCells = 10000;

// The longest size request FindSizeRequest takes: "\x1b[8;" rows ";"
// columns "t", of five digits each at most.
constexpr std::size_t kLongestSizeRequest = 16;

bool ParseSide(const std::string& text, int* side) {
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  int value = std::atoi(text.c_str());
  if (value <= 0 || value > kMostCells) return false;
  *side = value;
  return true;
}

bool FactsApplyTo(const SessionFacts& facts, const SessionSetup& setup) {
  return setup.any_tag || !facts.has_tag || facts.tag == setup.tag;
}

// What the pre-scan gathers of the records of the replayed tag.
class FactsScan : public EntryHandler {
 public:
  FactsScan(SessionSetup* setup, const SessionOptions& options)
      : setup_(setup),
        choose_tag_(options.take_tag && setup->any_tag),
        size_given_(options.width > 0 && options.height > 0),
        encoding_given_(options.encoding_given) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (!entry.has_record || entry.damage.dropped) return true;
    SessionFacts facts;
    if (IsSessionFacts(entry)) {
      if (ParseSessionFacts(entry.data, &facts)) {
        if (choose_tag_ && facts.has_tag && !chosen_) Choose(facts.tag);
        if (FactsApplyTo(facts, *setup_)) Take(facts);
      }
      // The rest of the recording can change nothing once the facts (or
      // the options) have said the size and an encoding trc knows, and
      // the tag is chosen: the scan ends there.
      Encoding known;
      return !((size_count_ > 0 || size_given_) &&
               (encoding_given_ || EncodingOfCodeset(encoding_, &known)) &&
               (!choose_tag_ || chosen_));
    }
    if (choose_tag_ && !chosen_) Choose(entry.tag);
    if (!setup_->any_tag && entry.tag != setup_->tag) return true;
    Utf8Check& check = entry.direction == "S" ? sent_ : received_;
    const bool search = entry.direction == "R" && !request_found_;
    if (entry.data_source == nullptr) {
      check.Add(entry.data.data(), entry.data.size());
      if (search) {
        request_found_ =
            FindSizeRequest(entry.data, &request_columns_, &request_rows_);
      }
      return true;
    }
    // Data too long to hold is checked a piece at a time, and the request
    // looked for in each piece behind the bytes of the one before that a
    // request cut between them may have begun with.
    std::string window;
    entry.ForEachPiece([&](const char* bytes, std::size_t count) {
      check.Add(bytes, count);
      if (search && !request_found_) {
        window.append(bytes, count);
        request_found_ =
            FindSizeRequest(window, &request_columns_, &request_rows_);
        if (window.size() >= kLongestSizeRequest) {
          window.erase(0, window.size() - (kLongestSizeRequest - 1));
        }
      }
      return true;
    });
    return true;
  }

  bool utf8() const { return sent_.Valid() && received_.Valid(); }
  bool size_recorded() const { return size_count_ > 0; }
  bool request_found() const { return request_found_; }
  int request_columns() const { return request_columns_; }
  int request_rows() const { return request_rows_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const std::string& encoding() const { return encoding_; }

 private:
  void Choose(const std::string& tag) {
    chosen_ = true;
    setup_->any_tag = false;
    setup_->tag = tag;
  }

  void Take(const SessionFacts& facts) {
    if (facts.columns > 0 && facts.rows > 0) {
      if (size_count_ == 0) {
        columns_ = facts.columns;
        rows_ = facts.rows;
      }
      ++size_count_;
    }
    if (encoding_.empty()) encoding_ = facts.encoding;
  }

  SessionSetup* setup_;
  bool choose_tag_;
  const bool size_given_;
  const bool encoding_given_;
  bool chosen_ = false;
  Utf8Check sent_, received_;
  bool request_found_ = false;
  int request_columns_ = 0, request_rows_ = 0;
  int size_count_ = 0;
  int columns_ = 0, rows_ = 0;
  std::string encoding_;
};

}  // namespace

std::string FormatSessionFacts(int columns, int rows,
                               const std::string& encoding,
                               const std::string& tag) {
  std::string line = kFactsMark;
  if (columns > 0 && rows > 0) {
    line += " columns=" + std::to_string(columns) +
            " rows=" + std::to_string(rows);
  }
  if (!encoding.empty()) line += " encoding=" + encoding;
  line += " tag=" + tag + "\n";
  return line;
}

std::string EscapeFact(const std::string& value) {
  return EscapedText(value, false);
}

std::string UnescapeFact(const std::string& text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      value += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n') {
      value += '\n';
    } else if (next == 'r') {
      value += '\r';
    } else if (next == 't') {
      value += '\t';
    } else if (next == 'x' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      value += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(),
                                             nullptr, 16));
      i += 2;
    } else {
      value += next;  // "\\" and anything else: the byte itself
    }
  }
  return value;
}

std::string FormatTextFact(const char* key, const std::string& value) {
  return std::string(kFactsMark) + " " + key + "=" + EscapeFact(value) + "\n";
}

bool IsSessionFacts(const RecordEntry& entry) {
  const std::size_t mark = sizeof kFactsMark - 1;
  if (entry.tag.size() != sizeof kFactsTag - 1 ||
      entry.tag.compare(kFactsTag) != 0) {
    return false;
  }
  // Of data too long to hold only the head is read.
  const std::string head = entry.DataHead(mark + 1);
  return head.size() > mark && head.compare(0, mark, kFactsMark) == 0 &&
         head[mark] == ' ';
}

bool ParseSessionFacts(const std::string& data, SessionFacts* facts) {
  const std::size_t mark = sizeof kFactsMark - 1;
  if (data.compare(0, mark, kFactsMark) != 0) return false;
  std::string line = data.substr(mark);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  *facts = SessionFacts();
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t equals = line.find('=', at);
    if (equals == std::string::npos) return false;
    const std::string key = line.substr(at, equals - at);
    if (key == "tag") {  // the rest of the line, spaces and all
      facts->has_tag = true;
      facts->tag = line.substr(equals + 1);
      break;
    }
    // Who, what and where: the rest of the line, escaped.
    const std::string rest = line.substr(equals + 1);
    if (key == "command" || key == "user" || key == "host" || key == "cwd") {
      const std::string value = UnescapeFact(rest);
      if (key == "command") {
        facts->has_command = true;
        facts->command = value;
      } else if (key == "user") {
        facts->has_user = true;
        facts->user = value;
      } else if (key == "host") {
        facts->has_host = true;
        facts->host = value;
      } else {
        facts->has_cwd = true;
        facts->cwd = value;
      }
      break;
    }
    std::size_t end = line.find(' ', equals);
    if (end == std::string::npos) end = line.size();
    const std::string value = line.substr(equals + 1, end - equals - 1);
    if (key == "columns" && !ParseSide(value, &facts->columns)) return false;
    if (key == "rows" && !ParseSide(value, &facts->rows)) return false;
    if (key == "encoding") facts->encoding = value;
    if (key == "time" || key == "start" || key == "end") {
      std::int64_t ms = 0;
      if (ParseIsoTime(value, &ms)) {
        facts->has_time = true;
        facts->time_ms = ms;
        facts->is_start = key == "start";
        facts->is_end = key == "end";
      }
    }
    if (key == "exit" && !value.empty() && value.size() <= 4 &&
        value.find_first_not_of("0123456789") == std::string::npos) {
      facts->has_exit = true;
      facts->exit_status = std::atoi(value.c_str());
    }
    at = end;  // other keys are left for later versions
  }
  return true;
}

bool EncodingOfCodeset(const std::string& name, Encoding* encoding) {
  std::string upper;
  for (char c : name) {
    if (c != '-' && c != '_') {
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  if (upper == "UTF8") {
    *encoding = Encoding::kUtf8;
    return true;
  }
  if (upper == "GBK" || upper == "GB2312" || upper == "GB18030" ||
      upper == "CP936" || upper == "EUCCN") {
    *encoding = Encoding::kGbk;
    return true;
  }
  return false;
}

void Utf8Check::Add(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && valid_; ++i) {
    if (pending_ == 0) {
      i = AsciiRunEnd(bytes, i, count);
      if (i == count) break;
    }
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (pending_ > 0) {
      if (byte < low_ || byte > high_) {
        valid_ = false;
        break;
      }
      low_ = 0x80;
      high_ = 0xBF;
      --pending_;
      continue;
    }
    if (byte < 0x80) continue;
    // The lead byte sets how many bytes follow and the range of the first,
    // which rules out overlong forms, surrogates and code points past
    // U+10FFFF.
    if (byte >= 0xC2 && byte <= 0xDF) {
      pending_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      pending_ = 2;
      if (byte == 0xE0) low_ = 0xA0;
      if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      pending_ = 3;
      if (byte == 0xF0) low_ = 0x90;
      if (byte == 0xF4) high_ = 0x8F;
    } else {
      valid_ = false;
    }
  }
}

namespace {

// The first "ESC [ 8 ;" in data at or after from, npos when none: each ESC
// that memchr finds is checked in place, as terminal output holds many.
std::size_t FindRequestStart(const std::string& data, std::size_t from) {
  const char* bytes = data.data();
  const std::size_t size = data.size();
  while (from + 4 <= size) {
    const void* found = std::memchr(bytes + from, 0x1b, size - from - 3);
    if (found == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(
        static_cast<const char*>(found) - bytes);
    if (bytes[at + 1] == '[' && bytes[at + 2] == '8' && bytes[at + 3] == ';') {
      return at;
    }
    from = at + 1;
  }
  return std::string::npos;
}

}  // namespace

bool FindSizeRequest(const std::string& data, int* columns, int* rows) {
  const char kStart[] = "\x1b[8;";
  for (std::size_t at = FindRequestStart(data, 0); at != std::string::npos;
       at = FindRequestStart(data, at + 1)) {
    const std::size_t first = at + sizeof kStart - 1;
    const std::size_t semicolon = data.find(';', first);
    if (semicolon == std::string::npos) return false;
    const std::size_t end = data.find('t', semicolon);
    if (end == std::string::npos) return false;
    int height = 0, width = 0;
    if (ParseSide(data.substr(first, semicolon - first), &height) &&
        ParseSide(data.substr(semicolon + 1, end - semicolon - 1), &width)) {
      *columns = width;
      *rows = height;
      return true;
    }
  }
  return false;
}

bool ParseSessionOptions(const char* command, const Arguments& arguments,
                         bool take_tag, SessionOptions* options,
                         int* status) {
  options->encoding_given = arguments.Has("--encoding");
  if (options->encoding_given &&
      !ParseEncoding(arguments.Value("--encoding"), &options->encoding)) {
    *status = UsageError(command, "unknown encoding '" +
                                      arguments.Value("--encoding") +
                                      "' (gbk or utf-8)");
    return false;
  }
  const std::string most = std::to_string(kMostCells);
  if (arguments.Has("--width") &&
      !ParseSide(arguments.Value("--width"), &options->width)) {
    *status =
        UsageError(command, "--width takes a whole number from 1 to " + most);
    return false;
  }
  if (arguments.Has("--height") &&
      !ParseSide(arguments.Value("--height"), &options->height)) {
    *status =
        UsageError(command, "--height takes a whole number from 1 to " + most);
    return false;
  }
  options->take_tag = take_tag;
  options->tag_given = take_tag && arguments.Has("--tag");
  options->tag = arguments.Value("--tag");
  return true;
}

// The facts scan and the times' in one: the facts scan's end ends only
// its part, and the data is kept no longer.
class FactsAndTimes : public EntryHandler {
 public:
  FactsAndTimes(FactsScan* facts, TimesOfScan* times)
      : facts_(facts), times_(times) {}
  bool HandleEntry(const RecordEntry& entry) override {
    if (!facts_done_ && !facts_->HandleEntry(entry)) facts_done_ = true;
    return times_->HandleEntry(entry);
  }
  bool WantsData() const override { return !facts_done_; }

 private:
  FactsScan* facts_;
  TimesOfScan* times_;
  bool facts_done_ = false;
};

SessionSetup ReadSessionSetup(const Recording& recording,
                              const SessionOptions& options) {
  return ReadSessionSetup(recording, options, nullptr);
}

SessionSetup ReadSessionSetup(const Recording& recording,
                              const SessionOptions& options,
                              RecordingTimes* times) {
  SessionSetup setup;
  if (options.tag_given) {
    setup.any_tag = false;
    setup.tag = options.tag;
  }
  FactsScan scan(&setup, options);
  if (times == nullptr) {
    recording.Scan(recording.records_start(), ScanOptions(), &scan);
  } else {
    TimesOfScan gathering(recording);
    FactsAndTimes both(&scan, &gathering);
    ScanOptions keep;
    keep.keep_tag = kFactsTag;  // the times need the facts' data throughout
    recording.Scan(recording.records_start(), keep, &both);
    *times = gathering.Finish();
  }

  setup.size_from = "default";
  if (scan.size_recorded()) {
    setup.columns = scan.columns();
    setup.rows = scan.rows();
    setup.size_from = "recording";
  } else if (scan.request_found()) {
    setup.columns = scan.request_columns();
    setup.rows = scan.request_rows();
    setup.size_from = "data";
  }
  if (options.width > 0) setup.columns = options.width;
  if (options.height > 0) setup.rows = options.height;
  if (options.width > 0 || options.height > 0) setup.size_from = "option";

  Encoding recorded = Encoding::kUtf8;
  if (options.encoding_given) {
    setup.encoding = options.encoding;
    setup.encoding_from = "option";
  } else if (EncodingOfCodeset(scan.encoding(), &recorded)) {
    setup.encoding = recorded;
    setup.encoding_from = "recording";
  } else {
    setup.encoding = scan.utf8() ? Encoding::kUtf8 : Encoding::kGbk;
    setup.encoding_from = "detected";
  }
  setup.encoding_name = setup.encoding == Encoding::kUtf8 ? "UTF-8" : "GBK";
  return setup;
}

bool SizeOfFacts(const RecordEntry& entry, const SessionSetup& setup,
                 int* columns, int* rows) {
  SessionFacts facts;
  if (!IsSessionFacts(entry) || !ParseSessionFacts(entry.data, &facts) ||
      facts.columns == 0 || facts.rows == 0 || !FactsApplyTo(facts, setup)) {
    return false;
  }
  *columns = facts.columns;
  *rows = facts.rows;
  return true;
}

TrueClock ClockOf(const Recording& recording) {
  return TrueClockOf(recording);
}

}  // namespace trc
