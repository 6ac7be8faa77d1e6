// Typed input, the sent data of a session, as lines a person reads:
// carriage return ends a line, backspace, Ctrl-W and Ctrl-U edit it, keys
// that are no text are named (<Up>, <Tab>, <Ctrl-C>), and what the
// terminal itself answered (cursor reports, device attributes, focus and
// colour replies) is left out.
#ifndef TRC_SCREEN_TYPED_INPUT_H
#define TRC_SCREEN_TYPED_INPUT_H

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "read/text_encoding.h"

namespace trc {

class TypedInput {
 public:
  // Takes each line, UTF-8, without its line end.
  using Take = std::function<void(const std::string& line)>;

  explicit TypedInput(Encoding encoding) : converter_(encoding) {}

  // Feeds sent data as recorded, in pieces of any size.
  void Feed(const char* bytes, std::size_t count, const Take& take);
  // Gives a line not yet ended, if any.
  void Finish(const Take& take);

 private:
  enum class State { kText, kEscape, kSequence, kKeypad, kString };
  void TakeText(const std::string& text, const Take& take);
  void EndSequence(const Take& take);
  void Add(const std::string& text, const Take& take);
  void EndLine(const Take& take);
  // Removes the last character of the line, or the whole name of a key.
  void RubOut();
  void ClearLine();

  TextConverter converter_;
  std::string text_;
  State state_ = State::kText;
  std::string sequence_;  // of a key or a reply, after ESC
  std::string line_;
  // Where the keys named in line_ begin and end, in order.
  std::vector<std::pair<std::size_t, std::size_t>> names_;
  bool after_return_ = false;  // a line feed right after CR ends nothing
};

}  // namespace trc

#endif  // TRC_SCREEN_TYPED_INPUT_H
