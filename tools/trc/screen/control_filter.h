// What the terminal emulator is not given: control sequences of more
// parameters than it holds (libvterm overruns its table past 16) or longer
// than any terminal's, and where a full-screen program's alternate screen
// is switched on or off, told before the switch reaches the emulator, and
// where a saved cursor is restored (ESC 8), told after, and where the
// screen is about to be erased, told before.
#ifndef TRC_SCREEN_CONTROL_FILTER_H
#define TRC_SCREEN_CONTROL_FILTER_H

#include <cstddef>
#include <functional>
#include <string>

namespace trc {

// The most parameters of one control sequence, colon parts counted.
constexpr int kMostSequenceParameters = 16;
// The longest control sequence kept; a longer one is left out.
constexpr std::size_t kMostSequenceBytes = 256;

class ControlFilter {
 public:
  enum class Event {
    kText,
    kAlternateOn,
    kAlternateOff,
    kCursorRestored,
    kErasing
  };
  // Takes kText with bytes to hand on, a switch of the alternate screen
  // (no bytes) just before the sequence that makes it, kCursorRestored
  // (no bytes) just after the ESC 8 that restores a saved cursor, or
  // kErasing just before a sequence that erases the display or a line
  // (ESC [ ... J or K, with the sequence as its bytes) or resets the
  // terminal (ESC c).
  using Take = std::function<void(Event, const char*, std::size_t)>;

  // Filters UTF-8 terminal text that arrives in pieces; a sequence cut
  // between two pieces is held until it ends.
  void Filter(const char* text, std::size_t count, const Take& take);

  // Between pieces, the emulator may be inside a string the filter hands on
  // as it comes; an escape sequence given to it there (a resize's) ends the
  // string. Resume hands what opens the string again, so that the rest of
  // it is read as string, not shown.
  void Resume(const Take& take) const;

  // A sequence that may set the scroll region or the side margins (any
  // sequence ending in r or s) has been handed on since ForgetMargins.
  bool margins_may_be_set() const { return margins_may_be_set_; }
  void ForgetMargins() { margins_may_be_set_ = false; }

 private:
  enum class State {
    kGround,
    kEscape,
    kEscapeIntermediate,  // ESC and intermediate bytes (0x20 to 0x2F)
    kSequence,
    kString,
    kStringEscape
  };
  void EndSequence(char final_byte, const Take& take);

  State state_ = State::kGround;
  std::string sequence_;  // the control sequence so far, ESC [ on
  // Separators handed on since the last byte that ends a sequence.
  int separators_ = 0;
  int parameters_ = 1;  // at most kMostSequenceParameters + 1
  bool too_long_ = false;
  // The last character handed on outside sequences was printable ASCII.
  bool repeatable_ = false;
  bool margins_may_be_set_ = false;
  char string_opener_ = ']';  // the byte after ESC that began the string
};

}  // namespace trc

#endif  // TRC_SCREEN_CONTROL_FILTER_H
