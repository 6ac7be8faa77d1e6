// Counts the combining marks the terminal emulator has no room for: a
// cell holds a character and five marks, and libvterm drops the rest.
#ifndef TRC_SCREEN_MARK_COUNT_H
#define TRC_SCREEN_MARK_COUNT_H

#include <cstddef>
#include <cstdint>

namespace trc {

// The most combining marks a cell keeps after its character.
constexpr int kMostCellMarks = 5;

class MarkCount {
 public:
  // Reads UTF-8 text as it is handed to the emulator, in pieces.
  void Read(const char* text, std::size_t count);
  // The marks past kMostCellMarks after one character so far.
  long dropped() const { return dropped_; }

 private:
  void Take(std::int32_t code);

  std::int32_t code_ = 0;  // the character being decoded
  int more_ = 0;           // its continuation bytes still to come
  int run_ = -1;           // marks after the last character; -1: none yet
  long dropped_ = 0;
};

}  // namespace trc

#endif  // TRC_SCREEN_MARK_COUNT_H
