// The screen model on libvterm: what the screen's callbacks tell (cells
// changed, rows moved, the cursor moved) kept against a copy of each cell's
// text, so that a row's text is given when it leaves the screen or gives
// way to text that does not extend it, whatever scroll region, erase or
// resize takes it away.
#include "screen/screen_model.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace trc {
namespace {

// With kMostScreenCells and the sides of screen_lines.h, libvterm's two
// buffers take about 13 MiB at most.
// The distinct lines of full-screen programs remembered at once.
constexpr std::size_t kMostRemembered = 16384;
// The right half of a double-width character, as libvterm reads it.
constexpr std::uint32_t kWideTail = static_cast<std::uint32_t>(-1);

void AppendUtf8(std::uint32_t code, std::string* out) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The SGR parameters of one colour: base 30 for foreground, 40 for
// background.
void AppendColour(const VTermColor& colour, int base, std::string* out) {
  char text[32];
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    if (index < 8) {
      std::snprintf(text, sizeof text, ";%d", base + index);
    } else if (index < 16) {
      std::snprintf(text, sizeof text, ";%d", base + 60 + index - 8);
    } else {
      std::snprintf(text, sizeof text, ";%d;5;%d", base + 8, index);
    }
  } else {
    std::snprintf(text, sizeof text, ";%d;2;%d;%d;%d", base + 8,
                  colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  }
  *out += text;
}

// The SGR escape that sets a cell's pen from the reset state.
std::string PenOf(const VTermScreenCell& cell) {
  std::string pen = "\x1b[0";
  if (cell.attrs.bold) pen += ";1";
  if (cell.attrs.italic) pen += ";3";
  if (cell.attrs.underline) pen += ";4";
  if (cell.attrs.blink) pen += ";5";
  if (cell.attrs.reverse) pen += ";7";
  if (cell.attrs.strike) pen += ";9";
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) AppendColour(cell.fg, 30, &pen);
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) AppendColour(cell.bg, 40, &pen);
  return pen + "m";
}

bool IsBlankCell(const VTermScreenCell& cell, bool ansi) {
  const bool empty = cell.chars[0] == 0 || cell.chars[0] == ' ';
  if (!ansi) return empty;
  return empty && !cell.attrs.reverse && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

// One row of cells as text, with its pens when ansi.
std::string RenderCells(const VTermScreenCell* cells, int count, bool ansi) {
  int end = count;
  while (end > 0 && IsBlankCell(cells[end - 1], ansi)) --end;
  const std::string reset = "\x1b[0m";
  std::string pen = reset;
  std::string text;
  for (int column = 0; column < end; ++column) {
    const VTermScreenCell& cell = cells[column];
    if (cell.chars[0] == kWideTail) continue;
    if (ansi) {
      std::string wanted = PenOf(cell);
      if (wanted != pen) {
        text += wanted;
        pen = wanted;
      }
    }
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
      AppendUtf8(cell.chars[i], &text);
    }
  }
  if (ansi && pen != reset) text += reset;
  return text;
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.size() >= head.size() &&
         text.compare(0, head.size(), head) == 0;
}

}  // namespace

void ClipScreenSize(int* columns, int* rows) {
  // libvterm writes past a row of one column for a double-width character.
  *columns = std::max(kLeastScreenColumns, std::min(*columns, kMostScreenColumns));
  *rows = std::max(1, std::min(*rows, kMostScreenRows));
  if (static_cast<long>(*columns) * *rows > kMostScreenCells) {
    *rows = static_cast<int>(kMostScreenCells / *columns);
  }
}

struct ScreenModel::Terminal {
  VTerm* vterm = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks = {};

  static int OnDamage(VTermRect rect, void* user) {
    static_cast<ScreenModel*>(user)->OnDamage(rect.start_row, rect.end_row,
                                              rect.start_col, rect.end_col);
    return 1;
  }
  static int OnMoveRect(VTermRect dest, VTermRect src, void* user) {
    ScreenModel* model = static_cast<ScreenModel*>(user);
    if (dest.start_col != 0 || src.start_col != 0 ||
        dest.end_col != model->columns_ || src.end_col != model->columns_) {
      return 0;  // a move within rows: the damage that follows tells it
    }
    return model->OnMoveRows(dest.start_row, dest.end_row, src.start_row,
                             src.end_row)
               ? 1
               : 0;
  }
  static int OnMoveCursor(VTermPos pos, VTermPos old, int, void* user) {
    static_cast<ScreenModel*>(user)->OnMoveCursor(pos.row, pos.col, old.row,
                                                  old.col);
    return 1;
  }
};

ScreenModel::ScreenModel(int columns, int rows, Encoding encoding,
                         ScreenLineSink* sink)
    : terminal_(new Terminal), sink_(sink), converter_(encoding) {
#ifdef __GLIBC__
  // libvterm makes its buffers anew on every resize. After the first such
  // block is freed, glibc would raise its threshold for mapping blocks of
  // their size and keep the next ones on the heap, which they fragment:
  // 28 instead of 23 MiB for 20 resizes at the largest screen.
  static const bool mapped = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
  (void)mapped;
#endif
  ClipScreenSize(&columns, &rows);
  columns_ = columns;
  rows_ = rows;
  ClearBuffer(buffers_[0], columns, rows);
  ClearBuffer(buffers_[1], columns, rows);
  scratch_.resize(static_cast<std::size_t>(columns));
  given_order_.assign(kMostRemembered, 0);
  terminal_->vterm = vterm_new(rows, columns);
  vterm_set_utf8(terminal_->vterm, 1);
  terminal_->screen = vterm_obtain_screen(terminal_->vterm);
  terminal_->callbacks.damage = &Terminal::OnDamage;
  terminal_->callbacks.moverect = &Terminal::OnMoveRect;
  terminal_->callbacks.movecursor = &Terminal::OnMoveCursor;
  vterm_screen_set_callbacks(terminal_->screen, &terminal_->callbacks, this);
  vterm_screen_set_damage_merge(terminal_->screen, VTERM_DAMAGE_CELL);
  resizing_ = true;  // the reset's damage finds the copy as blank as it is
  vterm_screen_reset(terminal_->screen, 1);
  resizing_ = false;
}

ScreenModel::~ScreenModel() {
  vterm_free(terminal_->vterm);
  delete terminal_;
}

void ScreenModel::ClearBuffer(Buffer& buffer, int columns, int rows) {
  buffer.cells.assign(static_cast<std::size_t>(columns) * rows, Cell());
  buffer.rows.assign(static_cast<std::size_t>(rows), Row());
  buffer.places.resize(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) buffer.places[row] = row;
}

// Each row at the place of its index, as a resize reads them.
void ScreenModel::PutInOrder(Buffer& buffer, int columns) {
  Buffer ordered;
  const std::size_t width = static_cast<std::size_t>(columns);
  ordered.cells.resize(buffer.cells.size());
  ordered.rows.resize(buffer.rows.size());
  ordered.places.resize(buffer.places.size());
  for (std::size_t row = 0; row < buffer.places.size(); ++row) {
    const Cell* cells = buffer.cells_of(static_cast<int>(row), columns);
    std::copy(cells, cells + width, ordered.cells.begin() + row * width);
    ordered.rows[row] = std::move(buffer.row(static_cast<int>(row)));
    ordered.places[row] = static_cast<int>(row);
  }
  buffer = std::move(ordered);
}

void ScreenModel::Feed(const char* bytes, std::size_t count,
                       const ScreenMoment& at) {
  if (finished_) return;
  at_ = at;
  text_.clear();
  converter_.Convert(bytes, count, &text_);
  WriteText(text_.data(), text_.size());
  SettleAll();
}

void ScreenModel::WriteText(const char* text, std::size_t count) {
  filter_.Filter(text, count,
                 [this](ControlFilter::Event event, const char* bytes,
                        std::size_t length) {
                   if (event == ControlFilter::Event::kText) {
                     vterm_input_write(terminal_->vterm, bytes, length);
                   } else if (event == ControlFilter::Event::kCursorRestored) {
                     KeepCursorOnScreen();
                   } else {
                     SwitchAlternate(event ==
                                     ControlFilter::Event::kAlternateOn);
                   }
                 });
}

// Moves the cursor to the nearest cell of the screen when it lies outside
// (libvterm restores a saved cursor, and moves it up on a resize, without
// bounds), before anything is written there.
void ScreenModel::KeepCursorOnScreen() {
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_->vterm), &cursor);
  const int row = std::max(0, std::min(cursor.row, rows_ - 1));
  const int column = std::max(0, std::min(cursor.col, columns_ - 1));
  if (row == cursor.row && column == cursor.col) return;
  char move[32];
  const int length =
      std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
  vterm_input_write(terminal_->vterm, move, static_cast<std::size_t>(length));
}

// Sets the scroll region and the side margins to the whole screen, the
// cursor staying where it is, as a terminal does on a resize: libvterm
// cuts only their far ends to a smaller screen, and scrolls a region whose
// top lies below its bottom outside its rows.
void ScreenModel::ResetMargins() {
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_->vterm), &cursor);
  char reset[48];
  const int length =
      std::snprintf(reset, sizeof reset, "\x1b[r\x1b[s\x1b[%d;%dH",
                    cursor.row + 1, cursor.col + 1);
  vterm_input_write(terminal_->vterm, reset, static_cast<std::size_t>(length));
}

void ScreenModel::SwitchAlternate(bool on) {
  if (on == alternate_) return;
  SettleAll();
  // The alternate screen's buffer, as large as the primary's, is made when
  // a program first asks for it.
  if (on && !alternate_made_) {
    vterm_screen_enable_altscreen(terminal_->screen, 1);
    alternate_made_ = true;
  }
  if (on) {
    ClearBuffer(buffers_[1], columns_, rows_);
    given_.clear();
  } else {
    // The full-screen program's rows leave with it.
    Buffer& buffer = buffers_[1];
    for (int row = 0; row < rows_; ++row) {
      GiveRow(buffer.row(row), true,
              row + 1 < rows_ && buffer.row(row + 1).continues);
    }
    FlushPending();
    ClearBuffer(buffer, columns_, rows_);
  }
  alternate_ = on;
  wrap_row_ = -1;
}

std::string ScreenModel::RowText(const Buffer& buffer, int row) const {
  const Cell* cells = buffer.cells_of(row, columns_);
  int end = columns_;
  while (end > 0 && (cells[end - 1].chars[0] == 0 ||
                     cells[end - 1].chars[0] == ' ')) {
    --end;
  }
  std::string text;
  for (int column = 0; column < end; ++column) {
    const Cell& cell = cells[column];
    if (cell.chars[0] == kWideTail) continue;
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    AppendUtf8(cell.chars[0], &text);
    if (cell.chars[1] != 0) AppendUtf8(cell.chars[1], &text);
  }
  return text;
}

// Compares a changed row with the text it held: text that extends it (or
// that it extends, as when a window narrows or a character is rubbed out)
// is the same line; other text replaces it, and the held text is given,
// except on the cursor's row redrawn from its start (a progress bar, a
// command line being edited), where the last version is the line.
void ScreenModel::Settle(Buffer& buffer, int index) {
  Row& row = buffer.row(index);
  if (!row.changed) return;
  row.changed = false;
  const bool redrawn = row.redrawn && index == cursor_row_;
  row.redrawn = false;
  std::string now = RowText(buffer, index);
  if (now == row.held) return;
  if (row.held.empty()) {
    row.held.swap(now);
    row.appeared = at_;
    row.record = at_.record;
    return;
  }
  if (StartsWith(now, row.held)) {
    row.held.swap(now);
    row.record = at_.record;
    return;
  }
  const bool alternate = &buffer == &buffers_[1];
  if (now.empty()) {
    GiveRow(row, alternate,
            index + 1 < rows_ && buffer.row(index + 1).continues);
    return;
  }
  if (StartsWith(row.held, now)) return;
  if (!redrawn) {
    GiveRow(row, alternate,
            index + 1 < rows_ && buffer.row(index + 1).continues);
    row.appeared = at_;
  }
  row.held.swap(now);
  row.record = at_.record;
}

void ScreenModel::SettleAll() {
  for (Buffer& buffer : buffers_) {
    for (int row = 0; row < rows_; ++row) Settle(buffer, row);
  }
}

void ScreenModel::GiveRow(Row& row, bool alternate, bool continued_below) {
  if (!row.held.empty()) {
    ScreenLine line;
    line.text.swap(row.held);
    line.record = row.record;
    line.appeared = row.appeared;
    line.went = at_;
    line.last = at_;
    line.steps.push_back(LineStep{line.text.size(), row.appeared});
    line.on_final_screen = final_;
    line.alternate_screen = alternate;
    Emit(line, row.continues, continued_below);
  } else if (!continued_below) {
    FlushPending();
  }
  row.held.clear();
  row.continues = false;
}

void ScreenModel::Emit(ScreenLine& line, bool continues,
                       bool continued_below) {
  if (has_pending_ && (!continues || pending_.text.size() + line.text.size() >
                                         kMostLineBytes)) {
    FlushPending();
  }
  if (has_pending_) {
    for (LineStep step : line.steps) {
      step.length += pending_.text.size();
      pending_.steps.push_back(step);
    }
    pending_.text += line.text;
    pending_.record = line.record;
    pending_.last = line.last;
    pending_.went = line.went;
    pending_.on_final_screen = line.on_final_screen;
  } else {
    pending_ = line;
    has_pending_ = true;
  }
  if (!continued_below) FlushPending();
}

void ScreenModel::FlushPending() {
  if (!has_pending_) return;
  has_pending_ = false;
  if (pending_.alternate_screen) {
    const std::uint64_t hash = std::hash<std::string>()(pending_.text);
    if (given_.count(hash) != 0) return;
    if (given_.size() >= kMostRemembered) {
      given_.erase(given_order_[given_next_]);
    }
    given_.insert(hash);
    given_order_[given_next_] = hash;
    given_next_ = (given_next_ + 1) % kMostRemembered;
  }
  if (sink_ != nullptr) sink_->TakeLine(pending_);
}

void ScreenModel::OnDamage(int start_row, int end_row, int start_column,
                           int end_column) {
  if (resizing_) return;
  start_row = std::max(0, start_row);
  end_row = std::min(end_row, rows_);
  start_column = std::max(0, start_column);
  end_column = std::min(end_column, columns_);
  Buffer& buffer = active();
  for (int row = start_row; row < end_row; ++row) {
    Cell* cells = buffer.cells_of(row, columns_);
    bool erases = false;
    bool written = false;
    bool differs = false;
    // A stretch that holds no character (an erase, the row a scroll
    // brought in) tells so in one call: its cells are empty, but the first
    // may be the right half of a wide character that begins before it.
    const bool empty =
        end_column - start_column > 1 &&
        vterm_screen_get_chars(terminal_->screen, nullptr, 0,
                               VTermRect{row, row + 1, start_column,
                                         end_column}) == 0;
    for (int column = start_column; column < end_column; ++column) {
      Cell& now = scratch_[column];
      if (empty && column > start_column) {
        now = Cell();
      } else {
        VTermScreenCell cell;
        const VTermPos position = {row, column};
        vterm_screen_get_cell(terminal_->screen, position, &cell);
        now.chars[0] = cell.chars[0];
        now.chars[1] = cell.chars[0] == 0 ? 0 : cell.chars[1];
      }
      const Cell& was = cells[column];
      const bool blank = now.chars[0] == 0 || now.chars[0] == ' ';
      const bool was_blank = was.chars[0] == 0 || was.chars[0] == ' ';
      if (now.chars[0] != was.chars[0] || now.chars[1] != was.chars[1]) {
        differs = true;
        if (blank && !was_blank) erases = true;
      }
      if (!blank) written = true;
    }
    // What is rubbed out is settled first, from the copy before it.
    if (erases) Settle(buffer, row);
    if (differs) {
      std::copy(scratch_.begin() + start_column, scratch_.begin() + end_column,
                cells + start_column);
      Row& changed = buffer.row(row);
      changed.changed = true;
      // A row erased whole has left, unless it is the cursor's, redrawn
      // from its start (a progress bar that clears before each step).
      if (erases && !(changed.redrawn && row == cursor_row_) &&
          RowText(buffer, row).empty()) {
        changed.changed = false;
        GiveRow(changed, alternate_,
                row + 1 < rows_ && buffer.row(row + 1).continues);
      }
    }
    // One glyph: at the last column it may wrap; at the first column
    // just after such a wrap it continues the row above.
    if (written && end_row - start_row == 1 && end_column - start_column <= 2) {
      if (start_column == 0 && wrap_row_ >= 0 && row == wrap_row_ + 1) {
        buffer.row(row).continues = true;
      }
      wrap_row_ = end_column == columns_ ? row : -1;
    }
  }
}

bool ScreenModel::OnMoveRows(int dest_start, int dest_end, int src_start,
                             int src_end) {
  if (resizing_) return true;
  const int top = std::max(0, std::min(dest_start, src_start));
  const int bottom = std::min(rows_, std::max(dest_end, src_end));
  const int shift = dest_start - src_start;
  if (dest_end - dest_start != src_end - src_start || shift == 0) return false;
  Buffer& buffer = active();
  const bool alternate = alternate_;
  // The rows the move writes over leave the screen, top to bottom.
  for (int row = top; row < bottom; ++row) {
    if (row >= src_start && row < src_end) continue;
    Settle(buffer, row);
    GiveRow(buffer.row(row), alternate,
            row + 1 < rows_ && buffer.row(row + 1).continues);
  }
  // The rows of the region turn round, so that nothing is copied but the
  // cells, and those that the move left are cleared.
  const std::size_t width = static_cast<std::size_t>(columns_);
  const int pivot = shift < 0 ? src_start : src_end;
  if (shift < 0 ? dest_start == top && src_end == bottom
                : src_start == top && dest_end == bottom) {
    std::rotate(buffer.places.begin() + top, buffer.places.begin() + pivot,
                buffer.places.begin() + bottom);
    const int cleared_start = shift < 0 ? bottom + shift : top;
    const int cleared_end = shift < 0 ? bottom : top + shift;
    for (int row = cleared_start; row < cleared_end; ++row) {
      buffer.row(row) = Row();
      Cell* cells = buffer.cells_of(row, columns_);
      std::fill(cells, cells + width, Cell());
    }
  } else {
    std::vector<Row> moved;
    std::vector<Cell> cells;
    for (int row = src_start; row < src_end; ++row) {
      moved.push_back(std::move(buffer.row(row)));
      const Cell* from = buffer.cells_of(row, columns_);
      cells.insert(cells.end(), from, from + width);
    }
    for (int row = top; row < bottom; ++row) {
      buffer.row(row) = Row();
      Cell* to = buffer.cells_of(row, columns_);
      std::fill(to, to + width, Cell());
    }
    for (int row = dest_start; row < dest_end; ++row) {
      const std::size_t from = static_cast<std::size_t>(row - dest_start);
      buffer.row(row) = std::move(moved[from]);
      std::copy(cells.begin() + from * width, cells.begin() + (from + 1) * width,
                buffer.cells_of(row, columns_));
    }
  }
  if (wrap_row_ >= src_start && wrap_row_ < src_end) {
    wrap_row_ += shift;
  } else {
    wrap_row_ = -1;
  }
  return true;
}

void ScreenModel::OnMoveCursor(int row, int column, int old_row,
                               int old_column) {
  if (resizing_) return;
  Buffer& buffer = active();
  if (row != old_row) {
    if (old_row >= 0 && old_row < rows_) buffer.row(old_row).redrawn = false;
  } else if (column == 0 && old_column > 0 && row >= 0 && row < rows_) {
    buffer.row(row).redrawn = true;
  }
  if (!(row == wrap_row_ && column >= columns_ - 2)) wrap_row_ = -1;
  cursor_row_ = row;
}

void ScreenModel::Resize(int columns, int rows, const ScreenMoment& at) {
  ClipScreenSize(&columns, &rows);
  if (finished_ || (columns == columns_ && rows == rows_)) return;
  at_ = at;
  SettleAll();
  resizing_ = true;
  const ControlFilter::Take write = [this](ControlFilter::Event,
                                           const char* bytes,
                                           std::size_t length) {
    vterm_input_write(terminal_->vterm, bytes, length);
  };
  if (filter_.margins_may_be_set()) {
    ResetMargins();
    filter_.ForgetMargins();
  }
  vterm_set_size(terminal_->vterm, rows, columns);
  const int old_columns = columns_;
  const int old_rows = rows_;
  columns_ = columns;
  rows_ = rows;
  KeepCursorOnScreen();
  filter_.Resume(write);
  resizing_ = false;
  // The old rows are read by their indices below.
  PutInOrder(buffers_[0], old_columns);
  PutInOrder(buffers_[1], old_columns);
  Buffer old[2] = {std::move(buffers_[0]), std::move(buffers_[1])};
  scratch_.assign(static_cast<std::size_t>(columns), Cell());
  for (int index = 0; index < 2; ++index) {
    ClearBuffer(buffers_[index], columns, rows);
  }
  // The shown screen is read anew and each row matched, in order, with the
  // row it was: the emulator drops rows at the top or the bottom and cuts
  // them at the right, and a row keeps the longer text it held.
  const int shown = alternate_ ? 1 : 0;
  Buffer& buffer = buffers_[shown];
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell;
      const VTermPos position = {row, column};
      vterm_screen_get_cell(terminal_->screen, position, &cell);
      Cell& now = buffer.cells[static_cast<std::size_t>(row) * columns + column];
      now.chars[0] = cell.chars[0];
      now.chars[1] = cell.chars[0] == 0 ? 0 : cell.chars[1];
    }
  }
  std::vector<Row>& was = old[shown].rows;
  int next = 0;
  for (int row = 0; row < rows; ++row) {
    const std::string text = RowText(buffer, row);
    if (text.empty()) continue;
    int match = -1;
    for (int candidate = next; candidate < old_rows; ++candidate) {
      if (!was[candidate].held.empty() &&
          StartsWith(was[candidate].held, text)) {
        match = candidate;
        break;
      }
    }
    if (match < 0) {
      Row& fresh = buffer.rows[row];
      fresh.held = text;
      fresh.appeared = at;
      fresh.record = at.record;
      continue;
    }
    for (int left = next; left < match; ++left) {
      GiveRow(was[left], alternate_, false);
    }
    buffer.rows[row] = std::move(was[match]);
    next = match + 1;
  }
  for (int left = next; left < old_rows; ++left) {
    GiveRow(was[left], alternate_, false);
  }
  FlushPending();
  // The hidden primary screen, while a full-screen program shows, is cut
  // as the emulator cuts it: its rows keep their texts, rows past the
  // bottom leave.
  if (alternate_) {
    Buffer& hidden = buffers_[0];
    for (int row = 0; row < old_rows; ++row) {
      if (row < rows) {
        hidden.rows[row] = std::move(old[0].rows[row]);
        for (int column = 0; column < std::min(columns, old_columns); ++column) {
          hidden.cells[static_cast<std::size_t>(row) * columns + column] =
              old[0].cells[static_cast<std::size_t>(row) * old_columns + column];
        }
      } else {
        GiveRow(old[0].rows[row], false, false);
      }
    }
    FlushPending();
  }
  wrap_row_ = -1;
}

void ScreenModel::Finish(const ScreenMoment& end) {
  if (finished_) return;
  at_ = end;
  text_.clear();
  converter_.Finish(&text_);
  WriteText(text_.data(), text_.size());
  SettleAll();
  // A screen hidden behind a full-screen program's is given first.
  if (alternate_) {
    Buffer& hidden = buffers_[0];
    for (int row = 0; row < rows_; ++row) {
      GiveRow(hidden.row(row), false,
              row + 1 < rows_ && hidden.row(row + 1).continues);
    }
    FlushPending();
  }
  final_ = true;
  Buffer& buffer = active();
  for (int row = 0; row < rows_; ++row) {
    GiveRow(buffer.row(row), alternate_,
            row + 1 < rows_ && buffer.row(row + 1).continues);
  }
  FlushPending();
  finished_ = true;
}

std::vector<std::string> ScreenModel::Rows(bool ansi) const {
  std::vector<std::string> rows;
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns_));
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      const VTermPos position = {row, column};
      vterm_screen_get_cell(terminal_->screen, position, &cells[column]);
    }
    rows.push_back(RenderCells(cells.data(), columns_, ansi));
  }
  return rows;
}

}  // namespace trc
