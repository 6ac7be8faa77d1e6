// Where the index gets its lines: every line that stood on the screen of
// each tag's received data (the screen model's lines), with its time and
// record, and (when asked) the lines that were typed. This file and its
// .cpp are the index's one tie to the screen model and the true times.
#ifndef TRC_INDEX_INDEX_LINES_H
#define TRC_INDEX_INDEX_LINES_H

#include <string>

#include "index/index_database.h"
#include "read/recording_reader.h"
#include "screen/screen_lines.h"

namespace trc {

// The index's line of a line of the screen model's, for tag of a recording
// that started at start (Unix time): its time, record and text (in NFC),
// and, when it grew over several records, when each part first stood.
IndexedLine IndexedLineOf(const ScreenLine& line, const std::string& tag,
                          double start);

class LineSink {
 public:
  virtual ~LineSink() = default;
  // Returns false to stop reading.
  virtual bool TakeLine(const IndexedLine& line) = 0;
};

// What reading the lines learnt of the recording as a whole.
struct LinesSummary {
  double start = 0;  // Unix time of its start
  double duration = 0;
  std::string tags;    // of its records, comma-separated, facts left out
  std::string facts;   // the terminal each tag was replayed on
  std::string damage;  // empty when sound
  std::string user;    // who recorded it, when the recording says
  bool read_failed = false;
  bool stopped = false;  // the sink or a stop request ended it
};

// Reads the lines of recording into sink: the screen lines of each tag in
// turn, and the typed lines (S) too when input.
LinesSummary ReadIndexLines(const Recording& recording, bool input,
                             LineSink* sink);

}  // namespace trc

#endif  // TRC_INDEX_INDEX_LINES_H
