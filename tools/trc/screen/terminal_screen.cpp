#include "screen/terminal_screen.h"

#include <vterm.h>

#include <cstdio>

namespace trc {
namespace {

void AppendUtf8(std::uint32_t code, std::string* out) {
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

bool IsBlank(const VTermScreenCell& cell, bool ansi) {
  const bool empty = cell.chars[0] == 0 || cell.chars[0] == ' ';
  if (!ansi) return empty;
  return empty && !cell.attrs.reverse && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

// One row of cells as text. The cell after a double-width character holds
// no character of its own and is skipped.
std::string RenderCells(const VTermScreenCell* cells, int count, bool ansi) {
  int end = count;
  while (end > 0 && IsBlank(cells[end - 1], ansi)) --end;
  const std::string reset = "\x1b[0m";
  std::string pen = reset;
  std::string text;
  for (int column = 0; column < end; ++column) {
    const VTermScreenCell& cell = cells[column];
    if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;
    if (ansi) {
      std::string wanted = PenOf(cell);
      if (wanted != pen) {
        text += wanted == "\x1b[0m" ? reset : wanted;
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

}  // namespace

struct TerminalScreen::Terminal {
  VTerm* vterm = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks = {};

  static int OnPushLine(int columns, const VTermScreenCell* cells,
                        void* user) {
    TerminalScreen* owner = static_cast<TerminalScreen*>(user);
    if (owner->scrolled_ != nullptr) {
      owner->scrolled_->TakeLine(RenderCells(cells, columns, false));
    }
    return 1;
  }
};

TerminalScreen::TerminalScreen(int columns, int rows,
                               ScrolledLines* scrolled)
    : terminal_(new Terminal),
      columns_(columns),
      rows_(rows),
      scrolled_(scrolled) {
  terminal_->vterm = vterm_new(rows, columns);
  vterm_set_utf8(terminal_->vterm, 1);
  terminal_->screen = vterm_obtain_screen(terminal_->vterm);
  terminal_->callbacks.sb_pushline = &Terminal::OnPushLine;
  vterm_screen_set_callbacks(terminal_->screen, &terminal_->callbacks, this);
  vterm_screen_enable_altscreen(terminal_->screen, 1);
  vterm_screen_reset(terminal_->screen, 1);
}

TerminalScreen::~TerminalScreen() {
  vterm_free(terminal_->vterm);
  delete terminal_;
}

void TerminalScreen::Write(const std::string& utf8) {
  if (!utf8.empty()) {
    vterm_input_write(terminal_->vterm, utf8.data(), utf8.size());
  }
  vterm_screen_flush_damage(terminal_->screen);
}

void TerminalScreen::Resize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  vterm_set_size(terminal_->vterm, rows, columns);
  vterm_screen_flush_damage(terminal_->screen);
  columns_ = columns;
  rows_ = rows;
}

std::vector<std::string> TerminalScreen::Rows(bool ansi) const {
  std::vector<std::string> rows;
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns_));
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      VTermPos position = {row, column};
      vterm_screen_get_cell(terminal_->screen, position, &cells[column]);
    }
    rows.push_back(RenderCells(cells.data(), columns_, ansi));
  }
  return rows;
}

}  // namespace trc
