// A terminal screen that replays what a terminal received, emulated by
// libvterm: the rows it shows now, as plain text or with their colours as
// SGR escapes, and the lines that scroll off its top, handed on as they go.
#ifndef TRC_TERMINAL_SCREEN_H
#define TRC_TERMINAL_SCREEN_H

#include <string>
#include <vector>

namespace trc {

// Takes each line that scrolls off the top, as plain text.
class ScrolledLines {
 public:
  virtual ~ScrolledLines() = default;
  virtual void TakeLine(const std::string& line) = 0;
};

class TerminalScreen {
 public:
  // Lines that scroll off go to scrolled, unless it is null.
  TerminalScreen(int columns, int rows, ScrolledLines* scrolled = nullptr);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Feeds UTF-8 terminal data, escape sequences and all.
  void Write(const std::string& utf8);
  // Resizes as a terminal window does; rows that no longer fit scroll off.
  void Resize(int columns, int rows);

  // The rows shown now, without the blanks at their right ends; with ansi
  // each row sets its own colours and ends with them reset.
  std::vector<std::string> Rows(bool ansi) const;

  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  struct Terminal;  // libvterm's side
  friend struct Terminal;
  Terminal* terminal_;
  int columns_;
  int rows_;
  ScrolledLines* scrolled_;
};

}  // namespace trc

#endif  // TRC_TERMINAL_SCREEN_H
