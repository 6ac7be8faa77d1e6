// The screen model's inside: libvterm's screen, and for each row the text
// it showed at the last record boundary that is not yet given, with when
// each part of it first stood, watched through the screen's damage, moves
// and scrollback.
#ifndef TRC_SCREEN_SCREEN_MODEL_H
#define TRC_SCREEN_SCREEN_MODEL_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "screen/control_filter.h"
#include "screen/mark_count.h"
#include "screen/screen_lines.h"
#include "read/text_encoding.h"

namespace trc {

// Clips a screen size to 2..1000 columns, 1..1000 rows and
// kMostScreenCells cells.
void ClipScreenSize(int* columns, int* rows);

class ScreenModel {
 public:
  ScreenModel(int columns, int rows, Encoding encoding, ScreenLineSink* sink);
  ~ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  void Feed(const char* bytes, std::size_t count, const ScreenMoment& at);
  void Resize(int columns, int rows, const ScreenMoment& at);
  void Finish(const ScreenMoment& end);
  std::vector<std::string> Rows(bool ansi) const;
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  long dropped_marks() const { return marks_.dropped(); }

  struct Terminal;  // libvterm's side and its callbacks

 private:
  struct Row {
    std::string held;  // its text at the last boundary, not yet given
    long record = 0;   // the record that gave held its last text
    ScreenMoment appeared;
    std::vector<LineStep> steps;  // when each part of held first stood
    bool continues = false;  // its cells are soft-wrapped on from the row above
    bool wide_wrap = false;  // ... after a wide character that did not fit
    bool held_continues = false;  // held went on from the row above's
    bool changed = false;    // its cells changed since the last boundary
    // Behind a full-screen program's screen: held stood last then.
    bool hidden = false;
    ScreenMoment hidden_last;
    // The column past the last glyph written since it was last erased;
    // a glyph before it, in this record, writes over text.
    int reach = 0;
    bool overwritten = false;
  };
  // A screen's rows, each at a place of its own: a scroll turns the places
  // round, and no row is copied.
  struct Buffer {
    std::vector<Row> rows;    // by place
    std::vector<int> places;  // each row's place, top to bottom
    Row& row(int index) { return rows[static_cast<std::size_t>(places[index])]; }
  };

  Buffer& active() { return buffers_[alternate_ ? 1 : 0]; }
  void WriteText(const char* text, std::size_t count);
  void SwitchAlternate(bool on);
  bool ContinuedBelow(Buffer& buffer, int index);
  bool HeldContinuedBelow(Buffer& buffer, int index);
  bool KeepsEndBlanks(Buffer& buffer, int index);
  void GiveWithRowsAbove(Buffer& buffer, bool alternate, int index,
                         bool continued_below);
  void GiveWithRowsBelow(Buffer& buffer, bool alternate, int index);
  std::string RowText(int index);
  void Boundary();
  // What a changed row's text at a boundary does to the line it held.
  enum class Change { kNone, kSame, kBegins, kExtends, kReplaces };
  Change Compare(Row& row, int index, std::string* now);
  void Hold(Row& row, std::string text);
  void Extend(Row& row, std::string text);
  void GiveHeld(Row& row, bool alternate, int index, bool continued_below,
                const ScreenMoment& last);
  void Leave(Buffer& buffer, int index, const std::string* now);
  void Emit(ScreenLine& line, bool continues, int index, bool continued_below);
  void FlushPending();
  void ClearBuffer(Buffer& buffer, int rows);
  void PutInOrder(Buffer& buffer);
  void KeepCursorOnScreen();
  void ResetMargins();

  // The screen's callbacks.
  void OnDamage(int start_row, int end_row, int start_column, int end_column);
  bool OnMoveRows(int dest_start, int dest_end, int src_start, int src_end);
  void OnMoveCursor(int row, int column);
  void OnPushLine(int columns, const void* cells);
  void OnErasing(const char* sequence, std::size_t length);
  void Erased();

  Terminal* terminal_;
  int columns_;
  int rows_;
  ScreenLineSink* sink_;
  TextConverter converter_;
  ControlFilter filter_;
  MarkCount marks_;
  std::string text_;
  Buffer buffers_[2];
  bool alternate_ = false;
  bool alternate_made_ = false;  // libvterm's alternate buffer
  bool resizing_ = false;
  bool final_ = false;
  bool finished_ = false;
  bool fed_ = false;       // data came since the last boundary
  bool erasing_ = false;   // an erase is being handed to the emulator
  // The rows it may take text from, each with the text it has before.
  std::vector<std::pair<int, std::string>> erased_;
  ScreenMoment at_;        // the record being fed
  ScreenMoment boundary_;  // the last boundary: the record before
  int wrap_row_ = -1;  // the row whose last column was just written
  bool wrap_wide_ = false;  // ... by a wide character, one column short
  // The rows a scroll pushes off the top of the primary screen, as they
  // left, until the scroll's move is told.
  std::vector<std::string> pushed_;
  bool has_pending_ = false;
  ScreenLine pending_;  // a soft-wrapped line still being joined
  int awaited_ = -1;    // the row that would continue it
};

}  // namespace trc

#endif  // TRC_SCREEN_SCREEN_MODEL_H
