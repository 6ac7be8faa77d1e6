#include "export/asciicast_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/console.h"
#include "cli/json.h"

namespace trc {

std::string CastHeader(const Recording& recording, int width, int height) {
  // Without a time in the header line the events count from the first
  // record, and the header has no timestamp.
  trlog::reading::CalendarTime start = {};
  const bool timed = ParseHeaderTime(recording.header().text, &start);
  std::string header = "{\"version\": 2, \"width\": " + std::to_string(width) +
                       ", \"height\": " + std::to_string(height);
  if (timed) {
    header += ", \"timestamp\": " + std::to_string(UnixTimeOfUtc8(start));
  }
  return header + "}\n";
}

bool CastSink::WriteJson(const char* utf8, std::size_t count) {
  const std::size_t most = JsonTextCapacity(count);
  if (escaped_.size() < most) escaped_.resize(most);
  return Write(escaped_.data(), WriteJsonText(utf8, count, escaped_.data()));
}

CastWriter::CastWriter(CastSink* sink, const SessionSetup& setup,
                       const TrueClock& clock, bool with_input)
    : sink_(sink),
      setup_(setup),
      clock_(clock),
      converter_(setup.encoding),
      with_input_(with_input),
      columns_(setup.columns),
      rows_(setup.rows) {}

bool CastWriter::HandleEntry(const RecordEntry& entry) {
  if (StopRequested()) return false;
  if (!entry.has_record) return true;
  const RecordTime time = clock_.At(entry);
  last_ms_ = time.ms;
  if (!time.certain && !doubted_) {
    // From here the times are the least they can be: a marker says so.
    doubted_ = true;
    if (!WriteEvent(last_ms_, 'm',
                    "time uncertain from here: " +
                        clock_.times().uncertain_why)) {
      return false;
    }
  }
  if (entry.damage.dropped) return true;
  if (IsSessionFacts(entry)) {
    // The first size is the start's, which the header holds (or the
    // options overrode).
    int columns = 0, rows = 0;
    if (!SizeOfFacts(entry, setup_, &columns, &rows)) return true;
    const bool start = !sized_;
    sized_ = true;
    if (!start && (columns != columns_ || rows != rows_)) {
      columns_ = columns;
      rows_ = rows;
      return WriteEvent(last_ms_, 'r',
                        std::to_string(columns) + "x" + std::to_string(rows));
    }
    return true;
  }
  if (!setup_.any_tag && entry.tag != setup_.tag) return true;
  if (entry.direction == "S" && !with_input_) return true;
  // Each tag and direction is a stream of its own: a character cut
  // between two of its records is completed by the later one. Only the
  // streams with such a character keep anything between records.
  text_.clear();
  Carry* carried = carries_.Find(entry.tag, entry.direction);
  if (carried != nullptr && carried->size > 0) {
    std::string carry(carried->bytes, carried->size);
    converter_.SwapCarry(&carry);
    carried->size = 0;
  }
  const char type = entry.direction == "S" ? 'i' : 'o';
  bool written = true;
  if (entry.data_source == nullptr) {
    written = WriteEventStart(last_ms_, type) &&
              WriteEventData(entry.data.data(), entry.data.size()) &&
              WriteEventEnd();
  } else {
    // Data too long to hold is converted and written a piece at a time,
    // into the same one event line.
    written = WriteEventStart(last_ms_, type) &&
              entry.ForEachPiece([this](const char* bytes, std::size_t count) {
                return WriteEventData(bytes, count);
              }) &&
              WriteEventEnd();
  }
  if (converter_.HasCarry()) {
    std::string carry;
    converter_.SwapCarry(&carry);
    Carry& kept = carries_.At(entry.tag, entry.direction);
    kept.size = static_cast<std::uint8_t>(
        std::min(carry.size(), sizeof kept.bytes));
    std::memcpy(kept.bytes, carry.data(), kept.size);
  }
  return written;
}

bool CastWriter::Finish() {
  return carries_.ForEachInOrder([this](const std::string&,
                                        const std::string& direction,
                                        Carry& carried) {
    if (carried.size == 0) return true;
    std::string carry(carried.bytes, carried.size);
    converter_.SwapCarry(&carry);
    carried.size = 0;
    text_.clear();
    converter_.Finish(&text_);
    return WriteEvent(last_ms_, direction == "S" ? 'i' : 'o', text_);
  });
}

bool CastWriter::WriteEvent(std::int64_t ms, char type,
                            const std::string& text) {
  return WriteEventStart(ms, type) && WriteEventText(text) &&
         WriteEventEnd();
}

bool CastWriter::WriteEventStart(std::int64_t ms, char type) {
  // "[SECONDS.0, "T", "" (or SECONDS.mmm to the millisecond), the digits
  // written backwards first.
  const std::int64_t seconds = ms / 1000;
  int millis = static_cast<int>(ms % 1000);
  if (millis < 0) millis = -millis;
  char digits[24];
  int count = 0;
  std::uint64_t left = seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds)
                                   : static_cast<std::uint64_t>(seconds);
  do {
    digits[count++] = static_cast<char>('0' + left % 10);
    left /= 10;
  } while (left > 0);
  char start[48];
  int length = 0;
  start[length++] = '[';
  if (seconds < 0) start[length++] = '-';
  while (count > 0) start[length++] = digits[--count];
  start[length++] = '.';
  if (millis == 0) {
    start[length++] = '0';
  } else {
    int place = 100;
    while (millis > 0) {
      start[length++] = static_cast<char>('0' + millis / place);
      millis %= place;
      place /= 10;
    }
  }
  for (char c : {',', ' ', '"', type, '"', ',', ' ', '"'}) {
    start[length++] = c;
  }
  return sink_->Write(start, static_cast<std::size_t>(length));
}

bool CastWriter::WriteEventText(const std::string& text) {
  return text.empty() || sink_->WriteJson(text.data(), text.size());
}

bool CastWriter::WriteEventData(const char* bytes, std::size_t count) {
  // Data that converts to itself (most UTF-8) is escaped where it lies.
  if (converter_.PassesUnchanged(bytes, count)) {
    return count == 0 || sink_->WriteJson(bytes, count);
  }
  text_.clear();
  converter_.Convert(bytes, count, &text_);
  return WriteEventText(text_);
}

bool CastWriter::WriteEventEnd() { return sink_->Write("\"]\n", 3); }

}  // namespace trc
