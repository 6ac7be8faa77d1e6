// The model of what stood on a terminal's screen: the received data of one
// session replayed through the terminal emulator, and every line a person
// could have read handed to a sink, once, with the record that produced it
// and the times it appeared and went. The text export, trc screen, the
// HTML page and the index read the session through it.
#ifndef TRC_SCREEN_SCREEN_LINES_H
#define TRC_SCREEN_SCREEN_LINES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "read/recording_reader.h"
#include "read/session_facts.h"
#include "read/text_encoding.h"

namespace trc {

// A moment of the session: the record being fed and its time.
struct ScreenMoment {
  long record = 0;          // the entry as trc list counts it, from 1; 0: none
  double seconds = 0;       // from the start, as the asciicast's times count
  std::int64_t clock = 0;   // Unix time (UTC seconds); 0 when unknown
  bool certain = true;      // false: seconds and clock are the least they
                            // can be, whole hours may be missing
};

// A part of a line and when it first stood: the line's first length bytes
// stood on its row from the boundary at on. A line's steps grow in length,
// the first at the moment it appeared, the last as long as its text.
struct LineStep {
  std::size_t length = 0;
  ScreenMoment at;
};

// One line that stood on the screen.
struct ScreenLine {
  std::string text;        // UTF-8 without escapes or the blanks at its end;
                           // a soft-wrapped line joined whole
  long record = 0;         // the record that gave it its last text
  ScreenMoment appeared;   // its first text came with this record
  ScreenMoment last;       // the last record after which it stood whole
  ScreenMoment went;       // it left the screen then; for a line still on the
                           // final screen, the end of the session
  std::vector<LineStep> steps;  // when each part of its text first stood
  bool on_final_screen = false;
  bool alternate_screen = false;  // shown by a full-screen program
};

// Takes each line as it is given, in the order they left the screen (the
// final screen last, top to bottom). The line is lent for the call.
class ScreenLineSink {
 public:
  virtual ~ScreenLineSink() = default;
  virtual void TakeLine(const ScreenLine& line) = 0;
};

// The largest screen the emulator is given: a larger size is clipped.
constexpr long kMostScreenCells = 160000;
// Its sides: a size beyond them is clipped too (a double-width character
// needs two columns).
constexpr int kLeastScreenColumns = 2;
constexpr int kMostScreenColumns = 1000;
constexpr int kMostScreenRows = 1000;
// The longest line given, in bytes; a longer one is given in pieces.
constexpr std::size_t kMostLineBytes = 64 * 1024;

// The moment at which line first held its first end bytes (a match that
// ends there): the first of its steps that long, else its last.
const ScreenMoment& MomentHolding(const ScreenLine& line, std::size_t end);

class ScreenModel;  // the emulator and what the model remembers of it

class ScreenLines {
 public:
  // A screen of columns x rows (clipped to kMostScreenCells) that takes
  // data in encoding and gives lines to sink, which may be null for a
  // reader of the screen alone (trc screen).
  ScreenLines(int columns, int rows, Encoding encoding, ScreenLineSink* sink);
  ~ScreenLines();
  ScreenLines(const ScreenLines&) = delete;
  ScreenLines& operator=(const ScreenLines&) = delete;

  // Feeds received data of the session as recorded (any size, any bytes),
  // at the moment of its record. Control sequences the emulator cannot
  // take are left out first.
  void Feed(const char* bytes, std::size_t count, const ScreenMoment& at);
  // The terminal was resized then (clipped as above).
  void Resize(int columns, int rows, const ScreenMoment& at);
  // Ends the session: a character left incomplete becomes U+FFFD, and the
  // lines still on the screen are given, marked on_final_screen. Only once.
  void Finish(const ScreenMoment& end);

  // The rows shown now, without the blanks at their right ends; with ansi
  // each row sets its own colours and ends with them reset.
  std::vector<std::string> Rows(bool ansi) const;
  int columns() const;
  int rows() const;
  // The combining marks past the fifth on one character so far, which
  // the emulator leaves out.
  long dropped_marks() const;

 private:
  std::unique_ptr<ScreenModel> model_;
};

// Says on standard error, as "trc COMMAND: ...", how many combining marks
// screen left out, when it left out any.
void SayDroppedMarks(const char* command, const ScreenLines& screen);

// Replays the received data of setup's session from recording into a new
// ScreenLines and gives every line to sink, the final screen last; the
// records' moments as trc list counts and times them.
ScanSummary ReplayScreenLines(const Recording& recording,
                              const SessionSetup& setup, ScreenLineSink* sink);

}  // namespace trc

#endif  // TRC_SCREEN_SCREEN_LINES_H
