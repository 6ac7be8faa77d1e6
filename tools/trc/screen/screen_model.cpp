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
// The most steps a line keeps of when its parts stood.
constexpr std::size_t kMostSteps = 256;
// The right half of a double-width character, as libvterm reads it.
constexpr std::uint32_t kWideTail = static_cast<std::uint32_t>(-1);

inline void AppendUtf8(std::uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
    return;
  }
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

// The text of a row's cells: a wide character's right half is skipped, an
// empty cell is a blank, the blanks at the end are cut unless keep_blanks
// (a row a soft wrap continues: its last blank is part of the line).
std::string CellsText(const VTermScreenCell* cells, int count,
                      bool keep_blanks) {
  int end = count;
  if (!keep_blanks) {
    while (end > 0 && (cells[end - 1].chars[0] == 0 ||
                       cells[end - 1].chars[0] == ' ')) {
      --end;
    }
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(end));
  for (int column = 0; column < end; ++column) {
    const VTermScreenCell& cell = cells[column];
    if (cell.chars[0] == kWideTail) continue;
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
      AppendUtf8(cell.chars[i], &text);
    }
  }
  return text;
}

std::string WithoutEndBlanks(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// Keeps a line's steps to kMostSteps: every second one goes, so that a
// match in what it held gets the moment of the next that stays, never an
// earlier one.
void ThinSteps(std::vector<LineStep>* steps) {
  if (steps->size() < kMostSteps) return;
  std::vector<LineStep> kept;
  for (std::size_t i = 0; i < steps->size(); ++i) {
    if (i % 2 == 1 || i + 1 == steps->size()) kept.push_back((*steps)[i]);
  }
  steps->swap(kept);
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
  std::vector<VTermScreenCell> cells;  // one row's, as read
  std::vector<std::uint32_t> chars;    // one row's characters, as read

  static int OnDamage(VTermRect rect, void* user) {
    static_cast<ScreenModel*>(user)->OnDamage(rect.start_row, rect.end_row,
                                              rect.start_col, rect.end_col);
    return 1;
  }
  static int OnMoveRect(VTermRect dest, VTermRect src, void* user) {
    ScreenModel* model = static_cast<ScreenModel*>(user);
    if (dest.start_col != 0 || src.start_col != 0 ||
        dest.end_col != model->columns_ || src.end_col != model->columns_) {
      model->pushed_.clear();
      return 0;  // a move within rows: the damage that follows tells it
    }
    return model->OnMoveRows(dest.start_row, dest.end_row, src.start_row,
                             src.end_row)
               ? 1
               : 0;
  }
  static int OnMoveCursor(VTermPos pos, VTermPos, int, void* user) {
    static_cast<ScreenModel*>(user)->OnMoveCursor(pos.row, pos.col);
    return 1;
  }
  static int OnPushLine(int columns, const VTermScreenCell* cells,
                        void* user) {
    static_cast<ScreenModel*>(user)->OnPushLine(columns, cells);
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
  ClearBuffer(buffers_[0], rows);
  ClearBuffer(buffers_[1], rows);
  terminal_->cells.resize(static_cast<std::size_t>(columns));
  terminal_->chars.resize(static_cast<std::size_t>(columns) *
                          VTERM_MAX_CHARS_PER_CELL);
  terminal_->vterm = vterm_new(rows, columns);
  vterm_set_utf8(terminal_->vterm, 1);
  terminal_->screen = vterm_obtain_screen(terminal_->vterm);
  terminal_->callbacks.damage = &Terminal::OnDamage;
  terminal_->callbacks.moverect = &Terminal::OnMoveRect;
  terminal_->callbacks.movecursor = &Terminal::OnMoveCursor;
  terminal_->callbacks.sb_pushline = &Terminal::OnPushLine;
  vterm_screen_set_callbacks(terminal_->screen, &terminal_->callbacks, this);
  vterm_screen_set_damage_merge(terminal_->screen, VTERM_DAMAGE_CELL);
  resizing_ = true;  // the reset's damage finds the rows as blank as they are
  vterm_screen_reset(terminal_->screen, 1);
  resizing_ = false;
}

ScreenModel::~ScreenModel() {
  vterm_free(terminal_->vterm);
  delete terminal_;
}

void ScreenModel::ClearBuffer(Buffer& buffer, int rows) {
  buffer.rows.assign(static_cast<std::size_t>(rows), Row());
  buffer.places.resize(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) buffer.places[row] = row;
}

// Each row at the place of its index, as a resize reads them.
void ScreenModel::PutInOrder(Buffer& buffer) {
  std::vector<Row> ordered(buffer.rows.size());
  for (std::size_t row = 0; row < buffer.places.size(); ++row) {
    ordered[row] = std::move(buffer.row(static_cast<int>(row)));
    buffer.places[row] = static_cast<int>(row);
  }
  buffer.rows.swap(ordered);
}

void ScreenModel::Feed(const char* bytes, std::size_t count,
                       const ScreenMoment& at) {
  if (finished_) return;
  // A record's data may come in pieces: its boundary is where the next
  // record begins.
  if (fed_ && (at.record != at_.record || at.seconds != at_.seconds)) {
    Boundary();
  }
  at_ = at;
  fed_ = true;
  text_.clear();
  converter_.Convert(bytes, count, &text_);
  WriteText(text_.data(), text_.size());
}

void ScreenModel::WriteText(const char* text, std::size_t count) {
  filter_.Filter(text, count,
                 [this](ControlFilter::Event event, const char* bytes,
                        std::size_t length) {
                   if (event == ControlFilter::Event::kText) {
                     marks_.Read(bytes, length);
                     vterm_input_write(terminal_->vterm, bytes, length);
                     if (erasing_) Erased();
                   } else if (event == ControlFilter::Event::kErasing) {
                     OnErasing(bytes, length);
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
  // The alternate screen's buffer, as large as the primary's, is made when
  // a program first asks for it.
  if (on && !alternate_made_) {
    vterm_screen_enable_altscreen(terminal_->screen, 1);
    alternate_made_ = true;
  }
  FlushPending();
  if (on) {
    ClearBuffer(buffers_[1], rows_);
  } else {
    // The full-screen program's rows leave with it, as they stood at the
    // last boundary; what this record drew there never stood.
    Buffer& buffer = buffers_[1];
    for (int row = 0; row < rows_; ++row) {
      GiveHeld(buffer.row(row), true, row, HeldContinuedBelow(buffer, row),
               boundary_);
    }
    FlushPending();
    ClearBuffer(buffer, rows_);
  }
  // The main screen's rows, hidden behind the program's, stood last at the
  // last boundary, until a boundary finds them shown again.
  if (on) {
    for (Row& row : buffers_[0].rows) {
      if (!row.hidden) row.hidden_last = boundary_;
      row.hidden = true;
    }
  }
  // The rows of the screen it hides keep what they held; what this record
  // wrote there is looked at when they show again. A glyph on the rows
  // shown now may write over text.
  alternate_ = on;
  for (int row = 0; row < rows_; ++row) active().row(row).reach = columns_;
  wrap_row_ = -1;
}

bool ScreenModel::ContinuedBelow(Buffer& buffer, int index) {
  return index + 1 < rows_ && buffer.row(index + 1).continues;
}

// A row a soft wrap continues (not one after a wide character that did not
// fit) keeps the blanks at its end: they are part of the line.
bool ScreenModel::KeepsEndBlanks(Buffer& buffer, int index) {
  return ContinuedBelow(buffer, index) && !buffer.row(index + 1).wide_wrap;
}

bool ScreenModel::HeldContinuedBelow(Buffer& buffer, int index) {
  return index + 1 < rows_ && buffer.row(index + 1).held_continues;
}

// The shown screen's row as the emulator has it now. Its characters come
// in one call (empty cells as blanks, but none at the end); a row a wrap
// continues is read cell by cell, to keep the blanks at its end.
std::string ScreenModel::RowText(int index) {
  if (KeepsEndBlanks(active(), index)) {
    VTermScreenCell* cells = terminal_->cells.data();
    for (int column = 0; column < columns_; ++column) {
      const VTermPos position = {index, column};
      vterm_screen_get_cell(terminal_->screen, position, &cells[column]);
    }
    return CellsText(cells, columns_, true);
  }
  std::vector<std::uint32_t>& chars = terminal_->chars;
  const std::size_t count = vterm_screen_get_chars(
      terminal_->screen, chars.data(), chars.size(),
      VTermRect{index, index + 1, 0, columns_});
  std::size_t end = std::min(count, chars.size());
  while (end > 0 && chars[end - 1] == ' ') --end;
  std::string text;
  text.reserve(end);
  for (std::size_t i = 0; i < end; ++i) AppendUtf8(chars[i], &text);
  return text;
}

// A record boundary: each row of the shown screen that changed is looked
// at as it stands now. A row whose text is replaced gives the line it held,
// joined to the row below when that row's text went on from it and is
// replaced too.
void ScreenModel::Boundary() {
  Buffer& buffer = active();
  const bool alternate = &buffer == &buffers_[1];
  std::vector<Change> changes(static_cast<std::size_t>(rows_));
  std::vector<std::string> texts(static_cast<std::size_t>(rows_));
  for (int row = 0; row < rows_; ++row) {
    changes[row] = Compare(buffer.row(row), row, &texts[row]);
  }
  for (int index = 0; index < rows_; ++index) {
    Row& row = buffer.row(index);
    std::string& now = texts[index];
    switch (changes[index]) {
      case Change::kNone:
        break;
      case Change::kSame:
        // The same text, maybe with the blanks at its end come or gone as
        // a wrap below came or went.
        row.held.swap(now);
        if (!row.steps.empty()) row.steps.back().length = row.held.size();
        row.held_continues = row.continues;
        break;
      case Change::kBegins:
        Hold(row, std::move(now));
        break;
      case Change::kExtends:
        Extend(row, std::move(now));
        break;
      case Change::kReplaces: {
        const bool below = index + 1 < rows_ &&
                           changes[index + 1] == Change::kReplaces &&
                           buffer.row(index + 1).held_continues;
        if (row.held_continues &&
            !(index > 0 && changes[index - 1] == Change::kReplaces)) {
          // The rest of a wrapped line changed under the rows it went on
          // from, which stand: the line was theirs and this row's.
          GiveWithRowsAbove(buffer, alternate, index, below);
        } else if (!below && HeldContinuedBelow(buffer, index)) {
          // The start of a wrapped line changed: the line was this row's
          // and the rows it went on to, which no longer go on from it.
          GiveWithRowsBelow(buffer, alternate, index);
        } else {
          GiveHeld(row, alternate, index, below, boundary_);
        }
        if (!now.empty()) Hold(row, std::move(now));
        break;
      }
    }
  }
  for (Row& row : buffer.rows) row.hidden = false;
  boundary_ = at_;
  fed_ = false;
}

// Gives the line of the row at index joined to the rows above it that it
// went on from, which keep what they hold.
void ScreenModel::GiveWithRowsAbove(Buffer& buffer, bool alternate, int index,
                                    bool continued_below) {
  int first = index;
  while (first > 0 && buffer.row(first).held_continues &&
         !buffer.row(first - 1).held.empty()) {
    --first;
  }
  FlushPending();
  for (int part = first; part < index; ++part) {
    Row copy = buffer.row(part);
    GiveHeld(copy, alternate, part, true, boundary_);
  }
  GiveHeld(buffer.row(index), alternate, index, continued_below, boundary_);
}

// Gives the line of the row at index joined to the rows below that went on
// from it, which keep what they hold, each a line of its own from now on.
void ScreenModel::GiveWithRowsBelow(Buffer& buffer, bool alternate,
                                    int index) {
  int end = index;
  while (end + 1 < rows_ && buffer.row(end + 1).held_continues) ++end;
  GiveHeld(buffer.row(index), alternate, index, end > index, boundary_);
  for (int part = index + 1; part <= end; ++part) {
    Row copy = buffer.row(part);
    GiveHeld(copy, alternate, part, part < end, boundary_);
    Row& rest = buffer.row(part);
    rest.held_continues = false;
    rest.continues = false;
    rest.appeared = at_;
    rest.steps.assign(1, LineStep{rest.held.size(), at_});
  }
  FlushPending();
}

void ScreenModel::Hold(Row& row, std::string text) {
  row.held.swap(text);
  row.appeared = at_;
  row.record = at_.record;
  row.steps.assign(1, LineStep{row.held.size(), at_});
  row.held_continues = row.continues;
}

void ScreenModel::Extend(Row& row, std::string text) {
  row.held.swap(text);
  row.record = at_.record;
  ThinSteps(&row.steps);
  row.steps.push_back(LineStep{row.held.size(), at_});
  row.held_continues = row.continues;
}

// Compares a changed row with the text it held at the last boundary: text
// that extends it is the same line, grown; other text (less of it too, as
// when a character is rubbed out) replaces it, and the held text is given,
// having stood last at the boundary before.
ScreenModel::Change ScreenModel::Compare(Row& row, int index,
                                         std::string* now) {
  if (!row.changed) return Change::kNone;
  row.changed = false;
  row.overwritten = false;
  *now = RowText(index);
  // Blanks alone are no text, even where a wrap below keeps them.
  if (WithoutEndBlanks(*now).empty()) now->clear();
  if (*now == row.held ||
      WithoutEndBlanks(*now) == WithoutEndBlanks(row.held)) {
    return Change::kSame;
  }
  if (row.held.empty()) return Change::kBegins;
  if (StartsWith(*now, row.held)) return Change::kExtends;
  return Change::kReplaces;
}

void ScreenModel::GiveHeld(Row& row, bool alternate, int index,
                           bool continued_below, const ScreenMoment& last) {
  if (row.held.empty()) {
    if (!continued_below || awaited_ != index) FlushPending();
    return;
  }
  ScreenLine line;
  line.text.swap(row.held);
  line.record = row.record;
  line.appeared = row.appeared;
  line.last = row.hidden ? row.hidden_last : last;
  line.went = at_;
  line.steps.swap(row.steps);
  line.on_final_screen = final_;
  line.alternate_screen = alternate;
  Emit(line, row.held_continues, index, continued_below);
  row.held.clear();
  row.steps.clear();
}

// A row leaves the screen within a record (a scroll wrote over it): what
// it held at the last boundary is given, and when it went into the
// scrollback (now is its text then), that text too, where it still stands.
void ScreenModel::Leave(Buffer& buffer, int index, const std::string* text) {
  Row& row = buffer.row(index);
  const bool below = ContinuedBelow(buffer, index);
  // Blanks alone are no text, even where a wrap below keeps them.
  const std::string none;
  const std::string* now =
      text != nullptr && WithoutEndBlanks(*text).empty() ? &none : text;
  if (now == nullptr || *now == row.held) {
    GiveHeld(row, alternate_, index, below, boundary_);
    return;
  }
  if (!row.held.empty() && !StartsWith(*now, row.held)) {
    GiveHeld(row, alternate_, index, false, boundary_);
  }
  if (now->empty()) {
    GiveHeld(row, alternate_, index, below, at_);
  } else if (row.held.empty()) {
    Hold(row, *now);
    GiveHeld(row, alternate_, index, below, at_);
  } else {
    Extend(row, *now);
    GiveHeld(row, alternate_, index, below, at_);
  }
}

// Joins the rows of a soft-wrapped line as they are given, each the one
// below the last: anything else given first ends the line.
void ScreenModel::Emit(ScreenLine& line, bool continues, int index,
                       bool continued_below) {
  if (has_pending_ &&
      (!continues || index != awaited_ ||
       line.alternate_screen != pending_.alternate_screen ||
       pending_.text.size() + line.text.size() > kMostLineBytes)) {
    FlushPending();
  }
  if (has_pending_) {
    for (LineStep step : line.steps) {
      step.length += pending_.text.size();
      pending_.steps.push_back(step);
    }
    ThinSteps(&pending_.steps);
    pending_.text += line.text;
    pending_.record = line.record;
    pending_.last = line.last;
    pending_.went = line.went;
    pending_.on_final_screen = line.on_final_screen;
  } else {
    pending_ = std::move(line);
    has_pending_ = true;
  }
  awaited_ = continued_below ? index + 1 : -1;
  if (!continued_below) FlushPending();
}

void ScreenModel::FlushPending() {
  awaited_ = -1;
  if (!has_pending_) return;
  has_pending_ = false;
  // A row kept its last blanks for a wrap that is not part of the line.
  const std::size_t length = WithoutEndBlanks(pending_.text).size();
  if (length < pending_.text.size()) {
    pending_.text.resize(length);
    std::vector<LineStep>& steps = pending_.steps;
    while (steps.size() > 1 && steps[steps.size() - 2].length >= length) {
      steps.pop_back();
    }
    if (!steps.empty()) steps.back().length = length;
  }
  if (pending_.text.empty()) return;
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
  const bool glyph = end_row - start_row == 1 && end_column - start_column <= 2;
  for (int row = start_row; row < end_row; ++row) {
    Row& changed = buffer.row(row);
    changed.changed = true;
    if (erasing_) {
      if (end_column >= changed.reach) {
        changed.reach = std::min(changed.reach, start_column);
      }
    } else if (glyph) {
      if (start_column < changed.reach) changed.overwritten = true;
      changed.reach = std::max(changed.reach, end_column);
    }
    if (start_column != 0) continue;
    // What is written at the first column decides whether the row goes on
    // from the one above: only a glyph the previous one wrapped onto does.
    const bool continued = changed.continues;
    changed.continues = glyph && wrap_row_ >= 0 && row == wrap_row_ + 1;
    changed.wide_wrap = changed.continues && wrap_wide_;
    // The row above keeps its last blanks only while this one goes on
    // from it.
    if (row > 0 && changed.continues != continued) {
      buffer.row(row - 1).changed = true;
    }
  }
  // One glyph at the last column, or a wide one a column short of it: the
  // next one wraps.
  if (glyph) {
    wrap_wide_ = end_column == columns_ - 1 && end_column - start_column == 2;
    wrap_row_ = end_column == columns_ || wrap_wide_ ? start_row : -1;
  }
}

bool ScreenModel::OnMoveRows(int dest_start, int dest_end, int src_start,
                             int src_end) {
  std::vector<std::string> pushed;
  pushed.swap(pushed_);
  if (resizing_) return true;
  const int top = std::max(0, std::min(dest_start, src_start));
  const int bottom = std::min(rows_, std::max(dest_end, src_end));
  const int shift = dest_start - src_start;
  if (dest_end - dest_start != src_end - src_start || shift == 0) return false;
  Buffer& buffer = active();
  // The rows the move writes over leave the screen, top to bottom; those
  // pushed into the scrollback as they were then.
  for (int row = top; row < bottom; ++row) {
    if (row >= src_start && row < src_end) continue;
    const bool into_scrollback = shift < 0 && dest_start == 0 && !alternate_ &&
                                 row < static_cast<int>(pushed.size());
    Leave(buffer, row, into_scrollback ? &pushed[row] : nullptr);
  }
  // The rows of the region turn round, and those that the move left are
  // cleared.
  const int pivot = shift < 0 ? src_start : src_end;
  if (shift < 0 ? dest_start == top && src_end == bottom
                : src_start == top && dest_end == bottom) {
    std::rotate(buffer.places.begin() + top, buffer.places.begin() + pivot,
                buffer.places.begin() + bottom);
    const int cleared_start = shift < 0 ? bottom + shift : top;
    const int cleared_end = shift < 0 ? bottom : top + shift;
    for (int row = cleared_start; row < cleared_end; ++row) {
      buffer.row(row) = Row();
    }
  } else {
    std::vector<Row> moved;
    for (int row = src_start; row < src_end; ++row) {
      moved.push_back(std::move(buffer.row(row)));
    }
    for (int row = top; row < bottom; ++row) buffer.row(row) = Row();
    for (int row = dest_start; row < dest_end; ++row) {
      buffer.row(row) = std::move(moved[static_cast<std::size_t>(row - dest_start)]);
    }
  }
  if (awaited_ >= src_start && awaited_ < src_end) {
    awaited_ += shift;
  } else {
    FlushPending();
  }
  // A row that moved to the top of the region goes on from nothing, unless
  // from the line given as it left.
  if (awaited_ != top) {
    buffer.row(top).continues = false;
    buffer.row(top).held_continues = false;
  }
  if (wrap_row_ >= src_start && wrap_row_ < src_end) {
    wrap_row_ += shift;
  } else {
    wrap_row_ = -1;
  }
  return true;
}

void ScreenModel::OnPushLine(int columns, const void* cells) {
  if (resizing_) return;
  // The rows pushed are the top ones, in order; one a wrap continues keeps
  // its blanks.
  const int index = static_cast<int>(pushed_.size());
  Buffer& buffer = active();
  const bool keep_blanks = KeepsEndBlanks(buffer, index);
  pushed_.push_back(CellsText(static_cast<const VTermScreenCell*>(cells),
                              std::min(columns, columns_), keep_blanks));
}

// Just before an erase reaches the emulator: a row that this record only
// wrote on to, and that the erase takes, gives the text it came to, which
// stood within the record (output and then a clear, in one record). A row
// written over in this record gives nothing here, as what it showed was a
// mixture.
void ScreenModel::OnErasing(const char* sequence, std::size_t length) {
  erasing_ = true;
  const std::string text(sequence, length);
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_->vterm), &cursor);
  const int at = std::max(0, std::min(cursor.row, rows_ - 1));
  int first = 0;
  int last = rows_ - 1;
  if (text.size() > 2 && text[1] == '[') {
    // ESC [ n J: from the cursor on (0), up to it (1), all; ESC [ n K: the
    // cursor's row. A private marker (?) changes nothing of that.
    std::size_t digit = text[2] == '?' ? 3 : 2;
    int parameter = 0;
    for (; digit < text.size() && text[digit] >= '0' && text[digit] <= '9';
         ++digit) {
      parameter = std::min(parameter * 10 + (text[digit] - '0'), 1000);
    }
    if (text.back() == 'K') {
      first = last = at;
    } else if (parameter == 0) {
      first = at;
    } else if (parameter == 1) {
      last = at;
    }
  }
  Buffer& buffer = active();
  erased_.clear();
  for (int index = first; index <= last; ++index) {
    Row& row = buffer.row(index);
    if (!row.changed || row.overwritten) continue;
    std::string now = RowText(index);
    if (WithoutEndBlanks(now).empty() || now == row.held ||
        !StartsWith(now, row.held)) {
      continue;
    }
    erased_.emplace_back(index, std::move(now));
  }
}

// Once the erase is in: each row it took text from gives the text it had.
void ScreenModel::Erased() {
  erasing_ = false;
  Buffer& buffer = active();
  for (auto& erased : erased_) {
    const int index = erased.first;
    if (RowText(index) == erased.second) continue;
    Row& row = buffer.row(index);
    if (row.held.empty()) {
      Hold(row, std::move(erased.second));
    } else {
      Extend(row, std::move(erased.second));
    }
    GiveHeld(row, alternate_, index, ContinuedBelow(buffer, index), at_);
  }
  erased_.clear();
}

void ScreenModel::OnMoveCursor(int row, int column) {
  if (resizing_) return;
  if (!(row == wrap_row_ && column >= columns_ - 2)) wrap_row_ = -1;
}

void ScreenModel::Resize(int columns, int rows, const ScreenMoment& at) {
  ClipScreenSize(&columns, &rows);
  if (finished_ || (columns == columns_ && rows == rows_)) return;
  if (fed_) Boundary();
  at_ = at;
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
  const int old_rows = rows_;
  // A wrap holds only at the width it was made at: rows of another width
  // are rows of their own.
  const bool same_width = columns == columns_;
  columns_ = columns;
  rows_ = rows;
  terminal_->cells.assign(static_cast<std::size_t>(columns), VTermScreenCell());
  terminal_->chars.assign(
      static_cast<std::size_t>(columns) * VTERM_MAX_CHARS_PER_CELL, 0);
  pushed_.clear();
  KeepCursorOnScreen();
  filter_.Resume(write);
  resizing_ = false;
  // The old rows are read by their indices below.
  PutInOrder(buffers_[0]);
  PutInOrder(buffers_[1]);
  Buffer old[2] = {std::move(buffers_[0]), std::move(buffers_[1])};
  for (int index = 0; index < 2; ++index) ClearBuffer(buffers_[index], rows);
  // The shown screen is read anew and each row matched, in order, with the
  // row it was: the emulator drops rows at the top or the bottom and cuts
  // them at the right. A row cut shorter gives the text it held, which
  // stood until now, and goes on with what is left.
  const int shown = alternate_ ? 1 : 0;
  Buffer& buffer = buffers_[shown];
  std::vector<Row>& was = old[shown].rows;
  int next = 0;
  int above = -2;  // the old row the row above was matched with
  bool above_cut = false;  // ... and was cut shorter
  int given_through = -1;  // old rows given whole with a row cut shorter
  for (int row = 0; row < rows; ++row) {
    std::string text = RowText(row);
    if (text.empty()) continue;
    int match = -1;
    for (int candidate = next; candidate < old_rows; ++candidate) {
      if (!was[candidate].held.empty() &&
          StartsWith(was[candidate].held, text)) {
        match = candidate;
        break;
      }
    }
    Row& now = buffer.rows[row];
    if (match < 0) {
      Hold(now, std::move(text));
      now.continues = now.held_continues = false;
      now.reach = columns_;
      above = -2;
      continue;
    }
    for (int left = next; left < match; ++left) {
      if (left > given_through) {
        GiveHeld(was[left], alternate_, left, false, boundary_);
      }
    }
    FlushPending();
    Row& kept = was[match];
    const bool cut_short = kept.held.size() > text.size();
    if (cut_short) {
      Row cut = kept;
      if (match > given_through) {
        // The line as it stood until now, with the rows its wrap went on
        // to, which stay as they are.
        int end = match;
        while (end + 1 < old_rows && was[end + 1].held_continues) ++end;
        GiveHeld(kept, alternate_, match, end > match, boundary_);
        for (int part = match + 1; part <= end; ++part) {
          Row copy = was[part];
          GiveHeld(copy, alternate_, part, part < end, boundary_);
        }
        FlushPending();
        given_through = end;
      }
      std::vector<LineStep> steps;
      for (const LineStep& step : cut.steps) {
        steps.push_back(LineStep{std::min(step.length, text.size()), step.at});
        if (step.length >= text.size()) break;
      }
      now.held = std::move(text);
      now.record = cut.record;
      now.appeared = cut.appeared;
      now.steps.swap(steps);
      now.continues = cut.continues;
      now.wide_wrap = cut.wide_wrap;
    } else {
      now = std::move(kept);
    }
    // A wrap holds while the row above is still the one it went on from,
    // whole.
    now.continues =
        now.continues && above == match - 1 && !above_cut && same_width;
    now.wide_wrap = now.wide_wrap && now.continues;
    now.held_continues = now.continues;
    now.changed = false;
    now.reach = columns_;
    above = match;
    above_cut = cut_short;
    next = match + 1;
  }
  for (int left = next; left < old_rows; ++left) {
    if (left > given_through) {
      GiveHeld(was[left], alternate_, left, false, boundary_);
    }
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
        hidden.rows[row].changed = true;
        if (!same_width) {
          hidden.rows[row].continues = hidden.rows[row].held_continues = false;
        }
      } else {
        GiveHeld(old[0].rows[row], false, row, false, boundary_);
      }
    }
    FlushPending();
  }
  wrap_row_ = -1;
  boundary_ = at_;
}

void ScreenModel::Finish(const ScreenMoment& end) {
  if (finished_) return;
  if (fed_) Boundary();
  at_ = end;
  text_.clear();
  converter_.Finish(&text_);
  WriteText(text_.data(), text_.size());
  Boundary();
  // A screen hidden behind a full-screen program's is given first.
  if (alternate_) {
    Buffer& hidden = buffers_[0];
    for (int row = 0; row < rows_; ++row) {
      GiveHeld(hidden.row(row), false, row, HeldContinuedBelow(hidden, row),
               end);
    }
    FlushPending();
  }
  // A line whose start scrolled off and whose end stands is given whole,
  // marked as the final screen's.
  final_ = true;
  Buffer& buffer = active();
  for (int row = 0; row < rows_; ++row) {
    GiveHeld(buffer.row(row), alternate_, row, HeldContinuedBelow(buffer, row),
             end);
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
