// The asciicast v2 form of a recording, which trc export writes and the
// HTML page's player plays: a header line, then one event line per record
// ("o" received, "i" sent, only when asked for) and per change of size the
// session facts tell ("r").
#ifndef TRC_ASCIICAST_WRITER_H
#define TRC_ASCIICAST_WRITER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "read/record_time.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"
#include "read/stream_table.h"
#include "read/text_encoding.h"

namespace trc {

// Where the lines go.
class CastSink {
 public:
  virtual ~CastSink() = default;
  virtual bool Write(const char* bytes, std::size_t count) = 0;
  // Writes utf8 as the inside of a JSON string.
  virtual bool WriteJson(const char* utf8, std::size_t count);

 private:
  std::vector<char> escaped_;  // as long as the longest text needs
};

// The header line: version 2, width, height and, when the recording's
// header line has a time, that time as a Unix timestamp.
std::string CastHeader(const Recording& recording, int width, int height);

class CastWriter : public EntryHandler {
 public:
  // Takes the records of setup's tag (all tags when any_tag); the sent
  // ones, which may hold passwords, only with_input.
  CastWriter(CastSink* sink, const SessionSetup& setup,
             const TrueClock& clock, bool with_input);

  bool HandleEntry(const RecordEntry& entry) override;

  // Characters left incomplete at the end, as U+FFFD.
  bool Finish();

 private:
  // At ms from the start.
  bool WriteEvent(std::int64_t ms, char type, const std::string& text);
  // An event line in three parts, for text that comes in pieces: its start
  // up to the string's opening quote, text inside the string, escaped, and
  // the end.
  bool WriteEventStart(std::int64_t ms, char type);
  bool WriteEventText(const std::string& text);
  // The data of a record or piece, converted, inside an event line.
  bool WriteEventData(const char* bytes, std::size_t count);
  bool WriteEventEnd();

  CastSink* sink_;
  SessionSetup setup_;
  TrueClock clock_;
  TextConverter converter_;
  bool with_input_;
  int columns_, rows_;  // the size the last event left
  bool sized_ = false;  // the start's size was met
  // The bytes of a character cut at the end of a stream's last record (3
  // at most), by tag and direction; size 0 when the stream carries none.
  struct Carry {
    std::uint8_t size = 0;
    char bytes[7] = {};
  };
  StreamTable<Carry> carries_;
  std::int64_t last_ms_ = 0;
  bool doubted_ = false;  // the marker of uncertain times was written
  std::string text_;
};

}  // namespace trc

#endif  // TRC_ASCIICAST_WRITER_H
