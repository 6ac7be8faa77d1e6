// The judge of the screen model's lines: its own libvterm fed as the model
// feeds its own, every row read at every record boundary, before every
// control that changed rows and as it scrolled off, and each property of
// screen_oracle.h checked against those rows.
#include "support/screen_oracle.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "screen/control_filter.h"

namespace screen_oracle {
namespace {

using trc::ScreenLine;
using trc::ScreenMoment;

// The right half of a double-width character, as libvterm reads it.
constexpr std::uint32_t kWideTail = static_cast<std::uint32_t>(-1);
// Rows of the scrollback kept beside a boundary's screen, for a line that
// began on rows that scrolled off and goes on on the screen.
constexpr std::size_t kScrollbackBeside = 64;
// The most rows one line is followed back over when (b) looks for its start.
constexpr int kMostJoinedBack = 64;
// Failures told before the judge stops looking.
constexpr int kMostFailures = 3;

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

bool StartsWith(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

std::string RightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A row as read once: its text with every cell (an empty one as a blank),
// without the blanks at its end, and what a soft wrap from it needs.
struct Shot {
  std::string whole;
  std::string trimmed;
  int filled = 0;           // cells up to the last that holds anything
  std::string filled_text;  // the text of those cells
  bool starts_wide = false;  // a double-width character at column 0
};

// Whether a line may go on from row above onto row below (a soft wrap):
// when above is filled to the last column of a width the screen had, or to
// the one before it and below begins with a double-width character (which
// did not fit). libvterm marks no row as continued.
bool MayWrap(const Shot& above, const Shot& below, const std::vector<int>& widths) {
  if (above.filled == 0) return false;
  return std::binary_search(widths.begin(), widths.end(), above.filled) ||
         (below.starts_wide &&
          std::binary_search(widths.begin(), widths.end(), above.filled + 1));
}

// Every distinct row read, once.
class Shots {
 public:
  int Take(const VTermScreenCell* cells, int columns) {
    Shot shot;
    std::size_t kept = 0;
    std::size_t filled_bytes = 0;
    int filled = 0;
    for (int column = 0; column < columns; ++column) {
      const VTermScreenCell& cell = cells[column];
      if (cell.chars[0] != 0) {
        filled = column + 1;
        if (cell.chars[0] == kWideTail) filled_bytes = shot.whole.size();
      }
      if (cell.chars[0] == kWideTail) continue;
      if (cell.chars[0] == 0) {
        shot.whole += ' ';
        continue;
      }
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
        AppendUtf8(cell.chars[i], &shot.whole);
      }
      filled_bytes = shot.whole.size();
      if (cell.chars[0] != ' ') kept = shot.whole.size();
    }
    shot.trimmed = shot.whole.substr(0, kept);
    shot.filled_text = shot.whole.substr(0, filled_bytes);
    shot.filled = filled;
    shot.starts_wide = cells[0].width == 2;
    std::string key = shot.whole;
    key += '/' + std::to_string(shot.filled) + (shot.starts_wide ? "w" : "");
    const auto found = ids_.find(key);
    if (found != ids_.end()) return found->second;
    const int id = static_cast<int>(shots_.size());
    shots_.push_back(std::move(shot));
    ids_.emplace(std::move(key), id);
    return id;
  }
  const Shot& operator[](int id) const { return shots_[static_cast<std::size_t>(id)]; }

 private:
  std::vector<Shot> shots_;
  std::unordered_map<std::string, int> ids_;
};

// What the screen showed once a step was done.
struct Boundary {
  ScreenMoment at;
  std::vector<int> rows;       // shots, top to bottom
  std::vector<long> places;    // the rows' own numbers, as they moved
  std::size_t scrollback = 0;  // rows scrolled off by then
  std::size_t scrollback_before = 0;  // and by the boundary before
  int scrollback_top = 0;  // the row the last of them left from
};

// What rows held just before a control changed some of them.
struct Erased {
  long record = 0;
  std::vector<int> rows;
  std::vector<long> places;   // the rows' own numbers
  std::vector<char> changed;  // the rows the control changed
};

// A row that scrolled away, as it left.
struct Scrolled {
  long record = 0;
  int shot = 0;
  long place = 0;
};

// The judge's terminal: libvterm fed as the model feeds its own (the same
// filter of what libvterm cannot take, the cursor kept on the screen, the
// margins reset on a resize), its rows read as they change.
class Terminal {
 public:
  Terminal(int columns, int rows, trc::Encoding encoding, bool unfiltered)
      : converter_(encoding), unfiltered_(unfiltered) {
    Clip(&columns, &rows);
    columns_ = columns;
    rows_ = rows;
    Reshape();
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    callbacks_.damage = &Terminal::OnDamage;
    callbacks_.moverect = &Terminal::OnMoveRect;
    callbacks_.sb_pushline = &Terminal::OnPushLine;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
    vterm_screen_reset(screen_, 1);
    if (unfiltered_) {
      vterm_screen_enable_altscreen(screen_, 1);
      alternate_made_ = true;
    }
  }
  ~Terminal() { vterm_free(vterm_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Feed(const std::string& bytes, long record) {
    if (finished_) return;
    record_ = record;
    if (unfiltered_) {
      Split(bytes.data(), bytes.size());
      return;
    }
    std::string text;
    converter_.Convert(bytes.data(), bytes.size(), &text);
    Write(text);
  }

  void Resize(int columns, int rows, long record) {
    Clip(&columns, &rows);
    if (finished_ || (columns == columns_ && rows == rows_)) return;
    record_ = record;
    if (unfiltered_ || filter_.margins_may_be_set()) {
      VTermPos cursor;
      vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
      char reset[48];
      const int length = std::snprintf(reset, sizeof reset, "\x1b[r\x1b[s\x1b[%d;%dH",
                                       cursor.row + 1, cursor.col + 1);
      vterm_input_write(vterm_, reset, static_cast<std::size_t>(length));
      filter_.ForgetMargins();
    }
    resizing_ = true;
    vterm_set_size(vterm_, rows, columns);
    resizing_ = false;
    columns_ = columns;
    rows_ = rows;
    Reshape();
    KeepCursorOnScreen();
    filter_.Resume([this](trc::ControlFilter::Event, const char* bytes,
                          std::size_t length) {
      vterm_input_write(vterm_, bytes, length);
    });
  }

  void Finish() {
    if (finished_) return;
    std::string text;
    if (!unfiltered_) converter_.Finish(&text);
    Write(text);
    finished_ = true;
  }

  // The shown rows now.
  std::vector<int> Rows() {
    Refresh();
    return current_;
  }

  const Shots& shots() const { return shots_; }
  // Each shown row's own number, which moves with it as it scrolls.
  const std::vector<long>& places() const { return places_; }
  // Every width the screen had.
  const std::set<int>& widths() const { return widths_; }
  const std::vector<int>& scrollback() const { return scrollback_; }
  const std::vector<long>& scrollback_records() const { return scrollback_records_; }
  int scrollback_top() const { return scrollback_top_; }
  std::vector<Erased>& erased() { return erased_; }
  // Rows that scrolled away, each with the record it left in.
  const std::vector<Scrolled>& scrolled() const { return scrolled_; }

 private:
  static void Clip(int* columns, int* rows) {
    *columns = std::max(trc::kLeastScreenColumns, std::min(*columns, trc::kMostScreenColumns));
    *rows = std::max(1, std::min(*rows, trc::kMostScreenRows));
    if (static_cast<long>(*columns) * *rows > trc::kMostScreenCells) {
      *rows = static_cast<int>(trc::kMostScreenCells / *columns);
    }
  }

  void Reshape() {
    current_.assign(static_cast<std::size_t>(rows_), -1);
    stale_.assign(static_cast<std::size_t>(rows_), 1);
    changed_.assign(static_cast<std::size_t>(rows_), 1);
    cells_.assign(static_cast<std::size_t>(columns_) * rows_, VTermScreenCell());
    if (screen_ != nullptr) {
      for (int row = 0; row < rows_; ++row) ReadCells(row, 0, columns_);
    }
    widths_.insert(columns_);
    places_.resize(static_cast<std::size_t>(rows_));
    for (long& place : places_) place = next_place_++;
  }

  void KeepCursorOnScreen() {
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
    const int row = std::max(0, std::min(cursor.row, rows_ - 1));
    const int column = std::max(0, std::min(cursor.col, columns_ - 1));
    if (row == cursor.row && column == cursor.col) return;
    char move[32];
    const int length = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
    vterm_input_write(vterm_, move, static_cast<std::size_t>(length));
  }

  void Write(const std::string& text) {
    filter_.Filter(text.data(), text.size(),
                   [this](trc::ControlFilter::Event event, const char* bytes,
                          std::size_t length) {
                     using Event = trc::ControlFilter::Event;
                     if (event == Event::kText) {
                       Split(bytes, length);
                     } else if (event == Event::kCursorRestored) {
                       KeepCursorOnScreen();
                     } else if (event == Event::kAlternateOn && !alternate_made_) {
                       vterm_screen_enable_altscreen(screen_, 1);
                       alternate_made_ = true;
                     }
                   });
  }

  // Hands text on to libvterm, each escape (an escape or control
  // sequence, a string) apart from the text around it, so that what it
  // changed is known with the rows as they were before it.
  void Split(const char* bytes, std::size_t count) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char byte = static_cast<unsigned char>(bytes[i]);
      switch (state_) {
        case State::kText:
          // A C0 control removes no text (a line feed's scroll is told as
          // a move): it goes on with the text.
          if (byte == 0x1B) {
            Hand(bytes + start, i - start);
            start = i;
            BeginControl();
            state_ = State::kEscape;
          }
          break;
        case State::kEscape:
          if (byte == '[') {
            state_ = State::kSequence;
          } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' ||
                     byte == 'X') {
            state_ = State::kString;
          } else if (byte >= 0x20 && byte <= 0x2F) {
            state_ = State::kIntermediate;
          } else {
            escape_final_ = static_cast<char>(byte);
            Hand(bytes + start, i + 1 - start);
            start = i + 1;
            EndControl();
          }
          break;
        case State::kIntermediate:
        case State::kSequence:
          if (byte == 0x1B) {
            Hand(bytes + start, i - start);
            start = i;
            EndControl();
            BeginControl();
            state_ = State::kEscape;
          } else if ((state_ == State::kSequence && byte >= 0x40 && byte <= 0x7E) ||
                     (state_ == State::kIntermediate && byte >= 0x30 && byte <= 0x7E)) {
            Hand(bytes + start, i + 1 - start);
            start = i + 1;
            EndControl();
          }
          break;
        case State::kString:
          if (byte == 0x07) {
            Hand(bytes + start, i + 1 - start);
            start = i + 1;
            EndControl();
          } else if (byte == 0x1B) {
            state_ = State::kStringEscape;
          }
          break;
        case State::kStringEscape:
          Hand(bytes + start, i + 1 - start);
          start = i + 1;
          EndControl();
          break;
      }
    }
    Hand(bytes + start, count - start);
  }

  void Hand(const char* bytes, std::size_t count) {
    if (count > 0) vterm_input_write(vterm_, bytes, count);
  }

  void BeginControl() {
    Refresh();
    before_ = current_;
    before_places_ = places_;
    std::fill(changed_.begin(), changed_.end(), 0);
    state_ = State::kText;
  }

  // A control that changed rows: they are kept as they were before it.
  // Unfiltered, a saved cursor restored (ESC 8) is kept on the screen here.
  void EndControl() {
    state_ = State::kText;
    if (unfiltered_ && escape_final_ == '8') KeepCursorOnScreen();
    escape_final_ = 0;
    if (before_.size() != changed_.size()) return;  // resized within
    if (std::find(changed_.begin(), changed_.end(), 1) == changed_.end()) return;
    Erased erased;
    erased.record = record_;
    erased.rows = before_;
    erased.places = before_places_;
    erased.changed = changed_;
    erased_.push_back(std::move(erased));
  }

  VTermScreenCell* CellsOf(int row) {
    return &cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_)];
  }

  // The copy of cells from..to of row read anew from libvterm.
  void ReadCells(int row, int from, int to) {
    VTermScreenCell* cells = CellsOf(row);
    for (int column = from; column < to; ++column) {
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cells[column]);
    }
  }

  void Refresh() {
    for (int row = 0; row < rows_; ++row) {
      if (!stale_[static_cast<std::size_t>(row)]) continue;
      current_[static_cast<std::size_t>(row)] = shots_.Take(CellsOf(row), columns_);
      stale_[static_cast<std::size_t>(row)] = 0;
    }
  }

  // Changed cells are copied at once, so that a row that scrolls away
  // before it is read is known as it left.
  static int OnDamage(VTermRect rect, void* user) {
    Terminal* self = static_cast<Terminal*>(user);
    if (self->resizing_) return 1;  // all is read after the resize
    const int end = std::min(rect.end_row, self->rows_);
    const int from = std::max(0, rect.start_col);
    const int to = std::min(rect.end_col, self->columns_);
    for (int row = std::max(0, rect.start_row); row < end; ++row) {
      self->ReadCells(row, from, to);
      self->stale_[static_cast<std::size_t>(row)] = 1;
      self->changed_[static_cast<std::size_t>(row)] = 1;
    }
    return 1;
  }

  // A scroll of whole rows: the rows others move onto have left the
  // screen (within a scroll region, or off its top), each as it was last
  // read; those that left upwards and went to no scrollback (a region
  // below the top, the alternate screen) are kept as if they had. The
  // rows read move with it. Other moves libvterm tells as damage.
  static int OnMoveRect(VTermRect dest, VTermRect src, void* user) {
    Terminal* self = static_cast<Terminal*>(user);
    const bool pushed = self->pushed_;
    self->pushed_ = false;
    if (src.start_row == dest.start_row || src.start_col != 0 || dest.start_col != 0 ||
        src.end_col != self->columns_ || dest.end_col != self->columns_ ||
        std::min(src.start_row, dest.start_row) < 0 ||
        std::max(src.end_row, dest.end_row) > self->rows_) {
      return 0;
    }
    const bool upwards = dest.start_row < src.start_row;
    for (int row = dest.start_row; row < dest.end_row; ++row) {
      if (row >= src.start_row && row < src.end_row) continue;
      const int shot = self->shots_.Take(self->CellsOf(row), self->columns_);
      self->scrolled_.push_back(Scrolled{self->record_, shot, self->places_[static_cast<std::size_t>(row)]});
      if (upwards && !pushed) {
        self->scrollback_.push_back(shot);
        self->scrollback_records_.push_back(self->record_);
        self->scrollback_top_ = dest.start_row;
      }
    }
    const std::size_t from = static_cast<std::size_t>(src.start_row);
    const std::size_t to = static_cast<std::size_t>(dest.start_row);
    const std::size_t count = static_cast<std::size_t>(src.end_row - src.start_row);
    const std::vector<int> shots(self->current_.begin() + static_cast<long>(from),
                                 self->current_.begin() + static_cast<long>(from + count));
    const std::vector<char> stale(self->stale_.begin() + static_cast<long>(from),
                                  self->stale_.begin() + static_cast<long>(from + count));
    const std::vector<long> places(self->places_.begin() + static_cast<long>(from),
                                   self->places_.begin() + static_cast<long>(from + count));
    const std::size_t width = static_cast<std::size_t>(self->columns_);
    const std::vector<VTermScreenCell> cells(self->cells_.begin() + static_cast<long>(from * width),
                                             self->cells_.begin() + static_cast<long>((from + count) * width));
    std::copy(cells.begin(), cells.end(), self->cells_.begin() + static_cast<long>(to * width));
    for (std::size_t i = 0; i < count; ++i) {
      self->current_[to + i] = shots[i];
      self->stale_[to + i] = stale[i];
      self->changed_[to + i] = 1;
      self->places_[to + i] = places[i];
    }
    // The rows the move left behind are new rows.
    for (int row = src.start_row; row < src.end_row; ++row) {
      if (row < dest.start_row || row >= dest.end_row) {
        self->places_[static_cast<std::size_t>(row)] = self->next_place_++;
      }
    }
    return 1;
  }

  static int OnPushLine(int columns, const VTermScreenCell* cells, void* user) {
    Terminal* self = static_cast<Terminal*>(user);
    if (columns < 1) return 1;
    self->scrollback_.push_back(self->shots_.Take(cells, columns));
    self->scrollback_records_.push_back(self->record_);
    self->pushed_ = true;  // before the move that pushed it is told
    self->scrollback_top_ = 0;
    return 1;
  }

  enum class State { kText, kEscape, kIntermediate, kSequence, kString, kStringEscape };

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_ = {};
  trc::TextConverter converter_;
  trc::ControlFilter filter_;
  // The bytes go to libvterm as they are (real programs' output): the
  // model's filter and converter are judged too.
  bool unfiltered_ = false;
  char escape_final_ = 0;  // the byte after ESC of the control handed on
  int columns_ = 0;
  int rows_ = 0;
  long record_ = 0;
  bool alternate_made_ = false;
  bool finished_ = false;
  bool resizing_ = false;
  bool pushed_ = false;  // a row went to the scrollback since the last move
  int scrollback_top_ = 0;  // the row the last one left from
  State state_ = State::kText;
  Shots shots_;
  std::vector<VTermScreenCell> cells_;  // a copy of every cell, row by row
  std::vector<int> current_;
  std::vector<long> places_;
  long next_place_ = 0;
  std::set<int> widths_;
  std::vector<char> stale_;    // changed since its shot was taken
  std::vector<char> changed_;  // damaged since the control began
  std::vector<int> before_;
  std::vector<long> before_places_;
  std::vector<int> scrollback_;
  std::vector<long> scrollback_records_;
  std::vector<Erased> erased_;
  std::vector<Scrolled> scrolled_;
};

class Collected : public trc::ScreenLineSink {
 public:
  void TakeLine(const ScreenLine& line) override { lines.push_back(line); }
  std::vector<ScreenLine> lines;
};

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  const std::size_t most = 160;
  out += text.size() > most ? text.substr(0, most) + "..." : text;
  return out + "\"";
}

std::string MomentText(const ScreenMoment& at) {
  char text[64];
  std::snprintf(text, sizeof text, "record %ld (%.3f s)", at.record, at.seconds);
  return text;
}

bool SameMoment(const ScreenMoment& a, const ScreenMoment& b) {
  return a.record == b.record && a.seconds == b.seconds;
}
bool NotAfter(const ScreenMoment& a, const ScreenMoment& b) {
  return a.record <= b.record && a.seconds <= b.seconds;
}

// How a line is looked for on rows: as a whole line, or as its start.
enum class Match { kWhole, kStart };

// The judge itself, over what the replay kept.
class Judge {
 public:
  Judge(const Checks& checks, Terminal& terminal, std::vector<Boundary> boundaries,
        std::vector<ScreenLine> lines)
      : checks_(checks),
        terminal_(terminal),
        shots_(terminal.shots()),
        boundaries_(std::move(boundaries)),
        lines_(std::move(lines)),
        widths_(terminal.widths().begin(), terminal.widths().end()) {
    for (std::size_t b = 0; b < boundaries_.size(); ++b) {
      by_record_[boundaries_[b].at.record].push_back(b);
    }
    const std::vector<Erased>& erased = terminal_.erased();
    for (std::size_t e = 0; e < erased.size(); ++e) {
      erased_by_record_[erased[e].record].push_back(e);
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      // A line past the longest is given in pieces, which no row holds.
      if (lines_[i].text.size() + 8 >= trc::kMostLineBytes) pieces_ = true;
      sorted_.emplace_back(lines_[i].text, i);
    }
    std::sort(sorted_.begin(), sorted_.end());
  }

  std::string Run() {
    if (checks_.moments) CheckMoments();
    if (checks_.stood && !pieces_) CheckStood();
    if (checks_.covered && !pieces_) CheckCovered();
    if (checks_.once && !pieces_) CheckOnce();
    if (checks_.final_screen) CheckFinal();
    return failures_;
  }

 private:
  bool Full() const { return failure_count_ >= kMostFailures; }

  void Fail(const std::string& what, std::size_t boundary) {
    if (Full()) return;
    ++failure_count_;
    failures_ += what + "\n";
    if (boundary < boundaries_.size()) failures_ += RowsText(boundary);
  }

  std::string RowsText(std::size_t b) const {
    const Boundary& boundary = boundaries_[b];
    std::string text = "  rows at " + MomentText(boundary.at) + ":\n";
    int shown = 0;
    for (std::size_t row = 0; row < boundary.rows.size(); ++row) {
      const std::string& row_text = shots_[boundary.rows[row]].trimmed;
      if (row_text.empty()) continue;
      if (++shown > 40) {
        text += "    ...\n";
        break;
      }
      char number[16];
      std::snprintf(number, sizeof number, "    %2zu ", row + 1);
      text += number + Quoted(row_text) + "\n";
    }
    if (shown == 0) text += "    (all blank)\n";
    return text;
  }

  // The rows a line may be looked for on at a boundary: the screen from the
  // row the last scrolled-off row left from, after the rows that had
  // scrolled off just before it (a line scrolled off in the record that
  // wrote it, or begun on such rows).
  std::vector<int> Beside(std::size_t b) const {
    const Boundary& boundary = boundaries_[b];
    const std::vector<int>& scrollback = terminal_.scrollback();
    std::size_t from = boundary.scrollback_before;
    from = from > kScrollbackBeside ? from - kScrollbackBeside : 0;
    std::vector<int> rows(scrollback.begin() + static_cast<long>(from),
                          scrollback.begin() + static_cast<long>(boundary.scrollback));
    const std::size_t top = std::min(boundary.rows.size(),
                                     static_cast<std::size_t>(boundary.scrollback_top));
    rows.insert(rows.end(), boundary.rows.begin() + static_cast<long>(top),
                boundary.rows.end());
    return rows;
  }

  // How many rows of rows begin text (whole, or as its start), soft-wrapped
  // rows followed on where they may be; with changed, only runs of rows
  // of which one is marked count.
  int Count(const std::string& text, Match match, const std::vector<int>& rows,
            const std::vector<char>* changed, bool first_only,
            std::vector<std::size_t>* starts = nullptr) const {
    int count = 0;
    for (std::size_t start = 0; start < rows.size(); ++start) {
      std::string held;
      bool marked = false;
      for (std::size_t row = start; row < rows.size(); ++row) {
        const Shot& shot = shots_[rows[row]];
        if (changed && (*changed)[row]) marked = true;
        bool found;
        if (match == Match::kWhole) {
          found = shot.trimmed.empty() ? RightTrimmed(held) == text
                                       : held.size() + shot.trimmed.size() == text.size() &&
                                             StartsWith(text, held) &&
                                             text.compare(held.size(), std::string::npos,
                                                          shot.trimmed) == 0;
        } else {
          found = StartsWith(held + shot.whole, text);
        }
        if (found && (!changed || marked)) {
          ++count;
          if (starts) starts->push_back(start);
          if (first_only) return count;
          break;
        }
        if (row + 1 >= rows.size() || !MayWrap(shot, shots_[rows[row + 1]], widths_)) break;
        held += shot.filled_text;
        const std::size_t common = std::min(held.size(), text.size());
        if (held.compare(0, common, text, 0, common) != 0) break;
        if (match == Match::kWhole && RightTrimmed(held).size() > text.size()) break;
        if (held.size() > 4 * trc::kMostLineBytes) break;
      }
    }
    return count;
  }

  // Whether text stood (whole or as its start) at a boundary of record, or
  // just before a control of record changed it.
  bool StoodAt(const std::string& text, Match match, long record) const {
    const auto found = by_record_.find(record);
    if (found != by_record_.end()) {
      for (std::size_t b : found->second) {
        if (Count(text, match, Beside(b), nullptr, true) > 0) return true;
        if (boundaries_[b].scrollback_top > 0 &&
            Count(text, match, boundaries_[b].rows, nullptr, true) > 0) {
          return true;
        }
      }
    }
    const auto erased = erased_by_record_.find(record);
    if (erased != erased_by_record_.end()) {
      for (std::size_t e : erased->second) {
        const Erased& before = terminal_.erased()[e];
        if (Count(text, match, before.rows, &before.changed, true) > 0) return true;
      }
    }
    return false;
  }

  std::size_t LastBoundaryOf(long record) const {
    const auto found = by_record_.find(record);
    if (found == by_record_.end()) return boundaries_.size() - 1;
    return found->second.back();
  }

  void CheckMoments() {
    for (std::size_t i = 0; i < lines_.size() && !Full(); ++i) {
      const ScreenLine& line = lines_[i];
      const std::string name = "line " + std::to_string(i + 1) + " " + Quoted(line.text);
      const std::size_t at_last = LastBoundaryOf(line.last.record);
      if (!NotAfter(line.appeared, line.last) || !NotAfter(line.last, line.went)) {
        Fail("(e) moments: " + name + " appeared " + MomentText(line.appeared) +
                 ", last " + MomentText(line.last) + ", went " + MomentText(line.went) +
                 ": not in order",
             at_last);
        continue;
      }
      if (line.steps.empty()) {
        Fail("(e) moments: " + name + " has no steps", at_last);
        continue;
      }
      if (!SameMoment(line.steps[0].at, line.appeared)) {
        Fail("(e) moments: " + name + " first step at " + MomentText(line.steps[0].at) +
                 ", appeared " + MomentText(line.appeared),
             at_last);
        continue;
      }
      if (line.steps.back().length != line.text.size()) {
        Fail("(e) moments: " + name + " last step " + std::to_string(line.steps.back().length) +
                 " bytes long, the text " + std::to_string(line.text.size()),
             at_last);
        continue;
      }
      bool good = true;
      for (std::size_t s = 0; s < line.steps.size() && good; ++s) {
        const trc::LineStep& step = line.steps[s];
        if (s > 0 && step.length <= line.steps[s - 1].length) {
          Fail("(e) moments: " + name + " step " + std::to_string(s + 1) + " no longer than the one before",
               at_last);
          good = false;
        } else if (!pieces_ && !StoodAt(line.text.substr(0, step.length), Match::kStart,
                                         step.at.record)) {
          Fail("(e) moments: " + name + " step " + std::to_string(s + 1) + ": " +
                   Quoted(line.text.substr(0, step.length)) + " began no row at " +
                   MomentText(step.at),
               LastBoundaryOf(step.at.record));
          good = false;
        }
      }
      if (good && !pieces_ && !StoodAt(line.text, Match::kWhole, line.last.record)) {
        Fail("(e) moments: " + name + " did not stand whole at its last moment, " +
                 MomentText(line.last),
             at_last);
      }
    }
  }

  void CheckStood() {
    for (std::size_t i = 0; i < lines_.size() && !Full(); ++i) {
      const ScreenLine& line = lines_[i];
      bool stood = StoodAt(line.text, Match::kWhole, line.last.record);
      for (auto at = by_record_.lower_bound(line.appeared.record);
           !stood && at != by_record_.end() && at->first <= line.went.record; ++at) {
        stood = StoodAt(line.text, Match::kWhole, at->first);
      }
      if (!stood) {
        Fail("(a) stood: line " + std::to_string(i + 1) + " " + Quoted(line.text) +
                 " (appeared " + MomentText(line.appeared) + ", went " +
                 MomentText(line.went) +
                 ") is no text a row held at a boundary of its time, nor as it "
                 "scrolled off, nor just before an erase",
             LastBoundaryOf(line.last.record));
      }
    }
  }

  // A line of a time holding record that starts with text, if any.
  bool Covered(const std::string& text, long record) const {
    for (auto at = std::lower_bound(sorted_.begin(), sorted_.end(),
                                    std::make_pair(text, std::size_t{0}));
         at != sorted_.end() && StartsWith(at->first, text); ++at) {
      const ScreenLine& line = lines_[at->second];
      if (line.appeared.record <= record && record <= line.went.record) return true;
    }
    return false;
  }

  void CheckCovered() {
    std::unordered_map<int, std::size_t> covering;  // a row's shot: a line
    for (std::size_t b = 0; b < boundaries_.size() && !Full(); ++b) {
      // The screen's rows after those scrolled off before them, where a
      // line that goes on on the screen may begin.
      const std::vector<int> rows = Beside(b);
      const std::size_t first = rows.size() - boundaries_[b].rows.size() +
                                static_cast<std::size_t>(std::min<long>(
                                    boundaries_[b].scrollback_top,
                                    static_cast<long>(boundaries_[b].rows.size())));
      const long record = boundaries_[b].at.record;
      for (std::size_t row = first; row < rows.size() && !Full(); ++row) {
        const Shot& shot = shots_[rows[row]];
        if (shot.trimmed.empty()) continue;
        const auto known = covering.find(rows[row]);
        if (known != covering.end()) {
          const ScreenLine& line = lines_[known->second];
          if (line.appeared.record <= record && record <= line.went.record) continue;
        }
        // The row alone, then as the rest of a line begun on rows above.
        bool covered = false;
        std::string text = shot.trimmed;
        for (std::size_t start = row + 1; start-- > 0;) {
          if (start < row) {
            if (!MayWrap(shots_[rows[start]], shots_[rows[start + 1]], widths_) ||
                row - start > static_cast<std::size_t>(kMostJoinedBack)) {
              break;
            }
            text = shots_[rows[start]].filled_text + text;
          }
          if (Covered(text, record)) {
            covered = true;
            if (start == row) {
              for (auto at = std::lower_bound(sorted_.begin(), sorted_.end(),
                                              std::make_pair(text, std::size_t{0}));
                   at != sorted_.end() && StartsWith(at->first, text); ++at) {
                const ScreenLine& line = lines_[at->second];
                if (line.appeared.record <= record && record <= line.went.record) {
                  covering[rows[row]] = at->second;
                  break;
                }
              }
            }
            break;
          }
        }
        if (!covered) {
          Fail("(b) covered: row " + std::to_string(row + 1 - first + boundaries_[b].scrollback_top) +
                   " " + Quoted(shot.trimmed) +
                   " at " + MomentText(boundaries_[b].at) +
                   " is in no line of a time holding it",
               b);
        }
      }
    }
  }

  void CheckOnce() {
    std::map<std::string, std::vector<std::size_t>> given;
    for (std::size_t i = 0; i < lines_.size(); ++i) given[lines_[i].text].push_back(i);
    for (const auto& [text, indices] : given) {
      if (indices.size() < 2 || Full()) continue;
      // Each run of boundaries it stood through, and how often it newly
      // appeared in each: on a row that did not show it at the boundary
      // before (a row keeps its number as it scrolls).
      std::vector<int> stand(boundaries_.size(), -1);
      std::vector<int> allowed;
      std::vector<long> first_record;
      std::vector<long> previous;
      std::vector<std::vector<long>> shown(boundaries_.size());
      for (std::size_t b = 0; b < boundaries_.size(); ++b) {
        std::vector<std::size_t> starts;
        Count(text, Match::kWhole, boundaries_[b].rows, nullptr, false, &starts);
        std::vector<long> showing;
        for (std::size_t start : starts) showing.push_back(boundaries_[b].places[start]);
        if (!showing.empty()) {
          if (previous.empty()) {
            allowed.push_back(0);
            first_record.push_back(boundaries_[b].at.record);
          }
          for (long place : showing) {
            if (std::find(previous.begin(), previous.end(), place) == previous.end()) {
              ++allowed.back();
            }
          }
          stand[b] = static_cast<int>(allowed.size()) - 1;
        }
        shown[b] = showing;
        previous = std::move(showing);
      }
      // A copy that a record wrote and took away again (scrolled off, or
      // erased) may have been given too: each is one more it may be given.
      const auto written_within = [&](long record, long place) {
        auto at = by_record_.lower_bound(record);
        if (at == by_record_.begin()) return true;
        const std::vector<long>& before = shown[(--at)->second.back()];
        return std::find(before.begin(), before.end(), place) == before.end();
      };
      const auto allow = [&](long record) {
        for (std::size_t in = allowed.size(); in-- > 0;) {
          if (first_record[in] <= record) {
            ++allowed[in];
            break;
          }
        }
      };
      for (const Scrolled& away : terminal_.scrolled()) {
        if (shots_[away.shot].trimmed == text && written_within(away.record, away.place)) {
          allow(away.record);
        }
      }
      for (const Erased& erased : terminal_.erased()) {
        std::vector<std::size_t> starts;
        Count(text, Match::kWhole, erased.rows, &erased.changed, false, &starts);
        for (std::size_t start : starts) {
          if (written_within(erased.record, erased.places[start])) allow(erased.record);
        }
      }
      std::vector<int> seen(allowed.size());
      for (std::size_t i : indices) {
        const auto found = by_record_.find(lines_[i].last.record);
        if (found == by_record_.end()) continue;
        int in = -1;
        for (std::size_t b : found->second) {
          if (stand[b] >= 0) in = stand[b];
        }
        if (in < 0) continue;
        if (++seen[static_cast<std::size_t>(in)] > allowed[static_cast<std::size_t>(in)]) {
          Fail("(c) once: line " + std::to_string(i + 1) + " " + Quoted(text) + " is given " +
                   std::to_string(seen[static_cast<std::size_t>(in)]) +
                   " times while it stood without a break, appearing " +
                   std::to_string(allowed[static_cast<std::size_t>(in)]) + " times",
               LastBoundaryOf(lines_[i].last.record));
          break;
        }
      }
    }
  }

  // Whether the final rows from row on are the final lines from line on.
  bool FinalMatches(const std::vector<int>& rows, std::size_t row,
                    const std::vector<const ScreenLine*>& finals, std::size_t line,
                    std::vector<signed char>& memo) const {
    if (row == rows.size()) return line == finals.size();
    signed char& known = memo[row * (finals.size() + 1) + line];
    if (known >= 0) return known == 1;
    bool matches = false;
    if (shots_[rows[row]].trimmed.empty()) {
      matches = FinalMatches(rows, row + 1, finals, line, memo);
    } else if (line < finals.size()) {
      const std::string& text = finals[line]->text;
      std::string held;
      for (std::size_t end = row; end < rows.size() && !matches; ++end) {
        const Shot& shot = shots_[rows[end]];
        const std::string whole =
            shot.trimmed.empty() ? RightTrimmed(held) : held + shot.trimmed;
        if (whole == text) matches = FinalMatches(rows, end + 1, finals, line + 1, memo);
        if (end + 1 >= rows.size() || !MayWrap(shot, shots_[rows[end + 1]], widths_)) break;
        held += shot.filled_text;
        if (!StartsWith(text, RightTrimmed(held))) break;
      }
    }
    known = matches ? 1 : 0;
    return matches;
  }

  void CheckFinal() {
    if (boundaries_.empty()) return;
    std::vector<const ScreenLine*> finals;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].on_final_screen) {
        finals.push_back(&lines_[i]);
      } else if (!finals.empty()) {
        Fail("(d) final: line " + std::to_string(i + 1) + " " + Quoted(lines_[i].text) +
                 " is given after a line of the final screen",
             boundaries_.size() - 1);
        return;
      }
    }
    // The first line may begin on rows that scrolled off and go on on the
    // final screen.
    const Boundary& end = boundaries_.back();
    const std::vector<int> rows =
        end.scrollback_top == 0 ? Beside(boundaries_.size() - 1) : end.rows;
    std::size_t from = rows.size() - end.rows.size();
    bool matches = false;
    while (!matches) {
      std::vector<int> tail(rows.begin() + static_cast<long>(from), rows.end());
      std::vector<signed char> memo(tail.size() * (finals.size() + 1), -1);
      matches = FinalMatches(tail, 0, finals, 0, memo);
      if (from == 0 || !MayWrap(shots_[rows[from - 1]], shots_[rows[from]], widths_)) break;
      --from;
    }
    if (!matches) {
      std::string given;
      for (const ScreenLine* line : finals) given += "    " + Quoted(line->text) + "\n";
      Fail("(d) final: the lines marked on the final screen are not its rows; given:\n" +
               (given.empty() ? std::string("    (none)\n") : given),
           boundaries_.size() - 1);
    }
  }

  const Checks& checks_;
  Terminal& terminal_;
  const Shots& shots_;
  std::vector<Boundary> boundaries_;
  std::vector<ScreenLine> lines_;
  std::map<long, std::vector<std::size_t>> by_record_;
  std::map<long, std::vector<std::size_t>> erased_by_record_;
  std::vector<std::pair<std::string, std::size_t>> sorted_;
  std::vector<int> widths_;  // sorted
  bool pieces_ = false;
  int failure_count_ = 0;
  std::string failures_;
};

}  // namespace

Verdict JudgeScreenLines(const Session& session, const Checks& checks) {
  return JudgeLines(session, nullptr, checks);
}

Verdict JudgeLines(const Session& session, const LinesChange& change,
                   const Checks& checks) {
  Verdict verdict;
  Collected collected;
  trc::ScreenLines model(session.columns, session.rows, session.encoding, &collected);
  Terminal terminal(session.columns, session.rows, session.encoding,
                    session.unfiltered);
  std::vector<Boundary> boundaries;
  std::string differs;
  // The boundary after a step: the judge's rows, which must be the model's.
  const auto mark = [&](const ScreenMoment& at) {
    Boundary boundary;
    boundary.at = at;
    boundary.rows = terminal.Rows();
    boundary.places = terminal.places();
    boundary.scrollback = terminal.scrollback().size();
    boundary.scrollback_top = terminal.scrollback_top();
    boundary.scrollback_before = boundaries.empty() ? 0 : boundaries.back().scrollback;
    if (differs.empty()) {
      const std::vector<std::string> shown = model.Rows(false);
      bool same = shown.size() == boundary.rows.size();
      std::size_t row = 0;
      for (; same && row < shown.size(); ++row) {
        same = shown[row] == terminal.shots()[boundary.rows[row]].trimmed;
      }
      if (!same) {
        differs = "the judge's emulator shows other rows than the model's at " +
                  MomentText(at) + ", " + std::to_string(shown.size()) + " rows against " +
                  std::to_string(boundary.rows.size()) + ": nothing can be judged\n";
        if (row > 0) {
          differs += "  row " + std::to_string(row) + ": the model's " +
                     Quoted(shown[row - 1]) + ", the judge's " +
                     Quoted(terminal.shots()[boundary.rows[row - 1]].trimmed) + "\n";
        }
      }
    }
    boundaries.push_back(std::move(boundary));
  };
  for (const SessionStep& step : session.steps) {
    if (step.resize) {
      model.Resize(step.columns, step.rows, step.at);
      terminal.Resize(step.columns, step.rows, step.at.record);
    } else {
      model.Feed(step.bytes.data(), step.bytes.size(), step.at);
      terminal.Feed(step.bytes, step.at.record);
    }
    mark(step.at);
  }
  model.Finish(session.end);
  terminal.Finish();
  mark(session.end);
  if (change) change(&collected.lines);
  verdict.lines = collected.lines;
  if (!differs.empty()) {
    verdict.passed = false;
    verdict.failure = differs;
    return verdict;
  }
  Judge judge(checks, terminal, std::move(boundaries), collected.lines);
  verdict.failure = judge.Run();
  verdict.passed = verdict.failure.empty();
  return verdict;
}

Session PiecesSession(const std::vector<std::string>& pieces, int columns, int rows) {
  Session session;
  session.columns = columns;
  session.rows = rows;
  session.unfiltered = true;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SessionStep step;
    step.bytes = pieces[i];
    step.at.record = static_cast<long>(i + 1);
    step.at.seconds = static_cast<double>(i + 1);
    session.steps.push_back(std::move(step));
  }
  session.end.record = static_cast<long>(pieces.size());
  session.end.seconds = static_cast<double>(pieces.size());
  return session;
}

}  // namespace screen_oracle
