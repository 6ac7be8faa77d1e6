// A judge of the screen model's lines: a session replayed through
// trc::ScreenLines and through a terminal emulator of the judge's own, whose
// rows are read at every record boundary, and the lines checked against
// what those rows showed. A line is what a row showed at a moment.
#ifndef TESTS_SUPPORT_SCREEN_ORACLE_H
#define TESTS_SUPPORT_SCREEN_ORACLE_H

#include <functional>
#include <string>
#include <vector>

#include "read/text_encoding.h"
#include "screen/screen_lines.h"

namespace screen_oracle {

// One step of a session: received bytes fed at a moment, or a resize.
struct SessionStep {
  bool resize = false;
  std::string bytes;  // fed when !resize
  int columns = 0;    // the new size when resize
  int rows = 0;
  trc::ScreenMoment at;
};

struct Session {
  int columns = 80;
  int rows = 24;
  trc::Encoding encoding = trc::Encoding::kUtf8;
  std::vector<SessionStep> steps;
  trc::ScreenMoment end;  // the moment Finish is given
  // The judge's emulator takes the bytes as they are, not through the
  // model's filter of what libvterm cannot take (nor its decoder): for
  // UTF-8 that holds none of that, such as real programs' output, so that
  // the filter is judged too. Else the judge filters as the model does.
  bool unfiltered = false;
};

// The properties checked, each by the letter it goes by:
//  stood (a)      every line is the text a row (soft-wrapped rows joined)
//                 held at a boundary, or as it scrolled off, or just before
//                 an erase took it away, within the line's lifetime;
//  covered (b)    every non-blank text a row held at a boundary is a line,
//                 or starts one, of a lifetime holding that boundary;
//  once (c)       no text is given more often than it newly appeared
//                 while it stood without a break;
//  final (d)      the lines on the final screen are its non-blank rows,
//                 top to bottom, given last;
//  moments (e)    appeared <= last <= went; steps grow to the text's length,
//                 the first at appeared, each part standing at its moment,
//                 the whole text at last.
// The judge's emulator must show what the model's does at every boundary
// (ScreenLines::Rows), else nothing it says would hold: that is always
// checked.
struct Checks {
  bool stood = true;
  bool covered = true;
  bool once = true;
  bool final_screen = true;
  bool moments = true;
};

struct Verdict {
  bool passed = true;
  std::string failure;  // the first property broken, the line, the rows
  std::vector<trc::ScreenLine> lines;  // as the model gave them
};

// Replays session through the model and the judge and checks the lines.
Verdict JudgeScreenLines(const Session& session, const Checks& checks = {});

// The same, with the model's lines changed by change (unless empty) before
// they are judged: how the judge is shown to find faults.
using LinesChange = std::function<void(std::vector<trc::ScreenLine>*)>;
Verdict JudgeLines(const Session& session, const LinesChange& change,
                   const Checks& checks = {});

// A session of byte pieces, one record each, one second apart, on a
// screen of columns x rows in UTF-8, unfiltered.
Session PiecesSession(const std::vector<std::string>& pieces, int columns,
                      int rows);

}  // namespace screen_oracle

#endif  // TESTS_SUPPORT_SCREEN_ORACLE_H
