// The screen model's inside: libvterm's screen, a copy of the text of each
// of its cells, and for each row the text it showed that is not yet given,
// watched through the screen's damage and moves.
#ifndef TRC_SCREEN_SCREEN_MODEL_H
#define TRC_SCREEN_SCREEN_MODEL_H

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "screen/control_filter.h"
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

  struct Terminal;  // libvterm's side and its callbacks

 private:
  struct Cell {
    std::uint32_t chars[2] = {0, 0};  // a character and one combining mark
  };
  struct Row {
    std::string held;  // the text it showed, not yet given
    long record = 0;
    ScreenMoment appeared;
    bool continues = false;  // soft-wrapped on from the row above
    bool redrawn = false;    // the cursor came back to its start
    bool changed = false;    // cells changed since it was settled
  };
  // A screen's rows and cells, each row at a place of its own: a scroll
  // turns the places round, and no cell is copied.
  struct Buffer {
    std::vector<Cell> cells;  // a row's cells at its place times the width
    std::vector<Row> rows;    // by place
    std::vector<int> places;  // each row's place, top to bottom
    Row& row(int index) { return rows[static_cast<std::size_t>(places[index])]; }
    Cell* cells_of(int index, int columns) {
      return &cells[static_cast<std::size_t>(places[index]) * columns];
    }
    const Cell* cells_of(int index, int columns) const {
      return &cells[static_cast<std::size_t>(places[index]) * columns];
    }
  };

  Buffer& active() { return buffers_[alternate_ ? 1 : 0]; }
  void WriteText(const char* text, std::size_t count);
  void SwitchAlternate(bool on);
  std::string RowText(const Buffer& buffer, int row) const;
  void Settle(Buffer& buffer, int row);
  void SettleAll();
  void GiveRow(Row& row, bool alternate, bool continued_below);
  void Emit(ScreenLine& line, bool continues, bool continued_below);
  void FlushPending();
  void ClearBuffer(Buffer& buffer, int columns, int rows);
  void PutInOrder(Buffer& buffer, int columns);
  void KeepCursorOnScreen();
  void ResetMargins();

  // The screen's callbacks.
  void OnDamage(int start_row, int end_row, int start_column, int end_column);
  bool OnMoveRows(int dest_start, int dest_end, int src_start, int src_end);
  void OnMoveCursor(int row, int column, int old_row, int old_column);

  Terminal* terminal_;
  int columns_;
  int rows_;
  ScreenLineSink* sink_;
  TextConverter converter_;
  ControlFilter filter_;
  std::string text_;
  Buffer buffers_[2];
  std::vector<Cell> scratch_;
  bool alternate_ = false;
  bool alternate_made_ = false;  // libvterm's alternate buffer
  bool resizing_ = false;
  bool final_ = false;
  bool finished_ = false;
  ScreenMoment at_;
  int cursor_row_ = 0;
  int wrap_row_ = -1;  // the row whose last column was just written
  bool has_pending_ = false;
  ScreenLine pending_;  // a soft-wrapped line still being joined
  // The lines a full-screen program gave, remembered by hash, so that its
  // repaints give each distinct line once; bounded.
  std::unordered_set<std::uint64_t> given_;
  std::vector<std::uint64_t> given_order_;
  std::size_t given_next_ = 0;
};

}  // namespace trc

#endif  // TRC_SCREEN_SCREEN_MODEL_H
