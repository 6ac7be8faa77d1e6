// A terminal screen that replays what a terminal received, emulated by
// libvterm: the rows it shows now, as plain text or with their colours as
// SGR escapes, and the lines that scrolled off its top.
#ifndef TRC_TERMINAL_SCREEN_H
#define TRC_TERMINAL_SCREEN_H

#include <string>
#include <vector>

namespace trc {

class TerminalScreen {
 public:
  TerminalScreen(int columns, int rows);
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

  // The lines that scrolled off the top, as plain text, oldest first.
  const std::vector<std::string>& scrolled() const { return scrolled_; }

  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  struct Terminal;  // libvterm's side
  friend struct Terminal;
  Terminal* terminal_;
  int columns_;
  int rows_;
  std::vector<std::string> scrolled_;
};

}  // namespace trc

#endif  // TRC_TERMINAL_SCREEN_H
