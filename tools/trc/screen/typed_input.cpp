// Typed input as lines: keys named, the terminal's own replies left out.
#include "screen/typed_input.h"

#include <cstdio>

#include "screen/screen_lines.h"

namespace trc {
namespace {

// The longest key or reply sequence read; a longer one is left out.
constexpr std::size_t kMostSequence = 64;

// The name of the key a sequence after ESC stands for, "" for a reply of
// the terminal or a sequence of no key.
std::string KeyOf(const std::string& sequence) {
  if (sequence.size() < 2) return "";
  const char introducer = sequence[0];
  const char final_byte = sequence.back();
  const std::string middle = sequence.substr(1, sequence.size() - 2);
  if (introducer == 'O') {  // keypad and function keys: ESC O x
    switch (final_byte) {
      case 'A': return "<Up>";
      case 'B': return "<Down>";
      case 'C': return "<Right>";
      case 'D': return "<Left>";
      case 'H': return "<Home>";
      case 'F': return "<End>";
      case 'P': return "<F1>";
      case 'Q': return "<F2>";
      case 'R': return "<F3>";
      case 'S': return "<F4>";
      case 'M': return "<Enter>";
      default: return "";
    }
  }
  // ESC [ ...: replies carry a leader ('?', '>', '=') or end in a reply's
  // final byte; cursor keys may carry a modifier ("1;5").
  if (!middle.empty() && (middle[0] == '?' || middle[0] == '>' ||
                          middle[0] == '=' || middle[0] == '<')) {
    return "";
  }
  const bool modified = middle.find(';') != std::string::npos;
  std::string name;
  switch (final_byte) {
    case 'A': name = "Up"; break;
    case 'B': name = "Down"; break;
    case 'C': name = "Right"; break;
    case 'D': name = "Left"; break;
    case 'H': name = "Home"; break;
    case 'F': name = "End"; break;
    case 'Z': return "<Shift-Tab>";
    case '~': {
      int number = 0;
      if (std::sscanf(middle.c_str(), "%d", &number) != 1) return "";
      switch (number) {
        case 1: case 7: name = "Home"; break;
        case 2: name = "Insert"; break;
        case 3: name = "Delete"; break;
        case 4: case 8: name = "End"; break;
        case 5: name = "PageUp"; break;
        case 6: name = "PageDown"; break;
        case 15: name = "F5"; break;
        case 17: name = "F6"; break;
        case 18: name = "F7"; break;
        case 19: name = "F8"; break;
        case 20: name = "F9"; break;
        case 21: name = "F10"; break;
        case 23: name = "F11"; break;
        case 24: name = "F12"; break;
        default: return "";  // 200~ and 201~ mark a paste
      }
      break;
    }
    default:
      return "";  // R (cursor report), c, n, t, I and O (focus), y, ...
  }
  // A cursor report "ESC [ row ; col R" never reaches here; a modified key
  // "ESC [ 1 ; 5 C" is still the key.
  if (modified && final_byte != '~' && middle.compare(0, 2, "1;") != 0) {
    return "";
  }
  return "<" + name + ">";
}

}  // namespace

void TypedInput::RubOut() {
  // A key's name goes whole: half a name would name no key.
  if (!names_.empty() && names_.back().second == line_.size()) {
    line_.erase(names_.back().first);
    names_.pop_back();
    return;
  }
  while (!line_.empty()) {  // one UTF-8 character
    const unsigned char last = static_cast<unsigned char>(line_.back());
    line_.pop_back();
    if ((last & 0xC0) != 0x80) break;
  }
}

void TypedInput::ClearLine() {
  line_.clear();
  names_.clear();
}

void TypedInput::Feed(const char* bytes, std::size_t count, const Take& take) {
  text_.clear();
  converter_.Convert(bytes, count, &text_);
  TakeText(text_, take);
}

void TypedInput::Finish(const Take& take) {
  text_.clear();
  converter_.Finish(&text_);
  TakeText(text_, take);
  if (state_ == State::kEscape) Add("<Esc>", take);
  state_ = State::kText;
  if (!line_.empty()) take(line_);
  ClearLine();
}

void TypedInput::Add(const std::string& text, const Take& take) {
  if (line_.size() + text.size() > kMostLineBytes) {
    take(line_);
    ClearLine();
  }
  names_.emplace_back(line_.size(), line_.size() + text.size());
  line_ += text;
}

void TypedInput::EndLine(const Take& take) {
  take(line_);
  ClearLine();
}

void TypedInput::EndSequence(const Take& take) {
  if (sequence_.size() <= kMostSequence) {
    const std::string key = KeyOf(sequence_);
    if (!key.empty()) Add(key, take);
  }
  sequence_.clear();
  state_ = State::kText;
}

void TypedInput::TakeText(const std::string& text, const Take& take) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kEscape:
        if (c == '[' || c == 'O') {
          sequence_.assign(1, c);
          state_ = c == '[' ? State::kSequence : State::kKeypad;
          continue;
        }
        if (c == '\\') {  // the end of a reply's string
          state_ = State::kText;
          continue;
        }
        if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
          state_ = State::kString;  // a reply: colours, versions
          continue;
        }
        state_ = State::kText;
        if (c == '\x1b') {
          Add("<Esc>", take);
          state_ = State::kEscape;
          continue;
        }
        if (byte >= 0x20 && byte < 0x7F) {
          Add(std::string("<Alt-") + c + ">", take);
          continue;
        }
        Add("<Esc>", take);
        break;  // the byte itself is typed text
      case State::kSequence:
        if (sequence_.size() <= kMostSequence) sequence_ += c;
        if (byte >= 0x40 && byte <= 0x7E) EndSequence(take);
        continue;
      case State::kKeypad:
        sequence_ += c;
        EndSequence(take);
        continue;
      case State::kString:
        if (c == '\x07') state_ = State::kText;
        if (c == '\x1b') state_ = State::kEscape;  // ST: ESC and a backslash
        continue;
      case State::kText:
        break;
    }
    const bool was_return = after_return_;
    after_return_ = false;
    if (c == '\r') {
      EndLine(take);
      after_return_ = true;
    } else if (c == '\n') {
      if (!was_return) EndLine(take);
    } else if (c == '\x1b') {
      state_ = State::kEscape;
    } else if (c == '\x7f' || c == '\b') {
      RubOut();
    } else if (c == '\x15') {  // Ctrl-U: the line is dropped
      ClearLine();
    } else if (c == '\x17') {  // Ctrl-W: the word before is dropped
      while (!line_.empty() && line_.back() == ' ') line_.pop_back();
      while (!line_.empty() && line_.back() != ' ') RubOut();
    } else if (c == '\t') {
      Add("<Tab>", take);
    } else if (byte < 0x20) {
      Add(std::string("<Ctrl-") + static_cast<char>('@' + byte) + ">", take);
      // Ctrl-C and Ctrl-D end what was typed.
      if (c == '\x03' || c == '\x04') EndLine(take);
    } else {
      line_ += c;
      if (line_.size() > kMostLineBytes) EndLine(take);
    }
  }
}

}  // namespace trc
