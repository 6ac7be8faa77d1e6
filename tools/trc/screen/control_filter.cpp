// The filter of control sequences before the terminal emulator.
#include "screen/control_filter.h"

#include <cstring>

namespace trc {
namespace {

const char kEscape = '\x1b';

// True when the parameters of a private mode sequence (after "ESC [ ?")
// name one of the alternate screen's modes; *oldest tells whether one is
// the oldest, 47.
bool NamesAlternateScreen(const std::string& parameters, bool* oldest) {
  long value = 0;
  bool digits = false;
  bool named = false;
  *oldest = false;
  for (std::size_t i = 0; i <= parameters.size(); ++i) {
    const char c = i < parameters.size() ? parameters[i] : ';';
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
      digits = true;
    } else {
      if (digits && (value == 47 || value == 1047 || value == 1049)) {
        named = true;
        if (value == 47) *oldest = true;
      }
      value = 0;
      digits = false;
    }
  }
  return named;
}

// A repeat of the character before (ESC [ n b) without a private marker or
// intermediate bytes.
bool IsRepeat(const std::string& sequence) {
  if (sequence.back() != 'b') return false;
  if (sequence.size() > 3 && sequence[2] >= '<' && sequence[2] <= '?') {
    return false;
  }
  for (std::size_t i = 2; i + 1 < sequence.size(); ++i) {
    if (sequence[i] >= 0x20 && sequence[i] <= 0x2F) return false;
  }
  return true;
}

}  // namespace

void ControlFilter::EndSequence(char final_byte, const Take& take) {
  sequence_ += final_byte;
  if (too_long_ || parameters_ > kMostSequenceParameters) return;
  // The emulator repeats for ever when the character before has no width
  // (none yet, a combining mark): a repeat is handed on only after a
  // printable ASCII character, else a CAN stands for it, which ends a
  // string the emulator may still be reading and shows nothing.
  if (!repeatable_ && IsRepeat(sequence_)) {
    take(Event::kText, "\x18", 1);
    return;
  }
  bool oldest = false;
  if ((final_byte == 'h' || final_byte == 'l') && sequence_.size() > 3 &&
      sequence_[2] == '?' &&
      NamesAlternateScreen(sequence_.substr(3, sequence_.size() - 4),
                           &oldest)) {
    take(final_byte == 'h' ? Event::kAlternateOn : Event::kAlternateOff,
         nullptr, 0);
  }
  if (final_byte == 'J' || final_byte == 'K') {
    take(Event::kErasing, sequence_.data(), sequence_.size());
  }
  take(Event::kText, sequence_.data(), sequence_.size());
  // libvterm does not know 47, which terminals read as 1047.
  if (oldest) {
    const char same[] = {kEscape, '[', '?', '1', '0', '4', '7', final_byte};
    take(Event::kText, same, sizeof same);
  }
  if (final_byte == 'r' || final_byte == 's') margins_may_be_set_ = true;
}

// Just after an ESC in a string (kStringEscape), what follows ends the
// string anyway: a backslash with it, any other byte with a CAN.
void ControlFilter::Resume(const Take& take) const {
  if (state_ == State::kString) {
    const char opener[2] = {kEscape, string_opener_};
    take(Event::kText, opener, 2);
  }
}

void ControlFilter::Filter(const char* text, std::size_t count,
                           const Take& given) {
  // Whatever state the emulator's parser is in, it is never handed more
  // than 16 parameters between two bytes that end a sequence: a CAN, which
  // ends any sequence and shows nothing, goes before the separator that
  // would begin the 17th.
  const Take take = [this, &given](Event event, const char* bytes,
                                   std::size_t length) {
    if (event != Event::kText) {
      given(event, bytes, length);
      return;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned char byte = static_cast<unsigned char>(bytes[i]);
      if ((byte >= 0x40 && byte <= 0x7E) || byte == 0x1B || byte == 0x18 ||
          byte == 0x1A) {
        // A final byte, ESC, CAN or SUB ends the run; controls, fill and
        // other bytes inside a sequence do not.
        separators_ = 0;
      } else if ((byte == ';' || byte == ':') &&
                 ++separators_ >= kMostSequenceParameters) {
        if (i > from) given(Event::kText, bytes + from, i - from);
        given(Event::kText, "\x18", 1);
        from = i;
        separators_ = 0;
      }
    }
    if (length > from) given(Event::kText, bytes + from, length - from);
  };
  std::size_t at = 0;
  while (at < count) {
    const char c = text[at];
    switch (state_) {
      case State::kGround: {
        const void* found = std::memchr(text + at, kEscape, count - at);
        const std::size_t end =
            found == nullptr ? count
                             : static_cast<const char*>(found) - text;
        if (end > at) {
          for (std::size_t i = at; i < end; ++i) {
            const unsigned char byte = static_cast<unsigned char>(text[i]);
            if (byte >= 0x80) {
              repeatable_ = false;
            } else if (byte >= 0x20 && byte != 0x7F) {
              repeatable_ = true;
            }
          }
          take(Event::kText, text + at, end - at);
        }
        if (end < count) state_ = State::kEscape;
        at = end + 1;
        continue;
      }
      case State::kEscape:
        if (c == '\0' || c == '\x7f') {
          // NUL and DEL are fill that terminals ignore, within a sequence
          // too: dropped, so that what follows still reads as the sequence
          // the emulator will see.
        } else if (c == '[') {
          sequence_.assign("\x1b[");
          parameters_ = 1;
          too_long_ = false;
          state_ = State::kSequence;
        } else if (c == kEscape) {
          take(Event::kText, &kEscape, 1);  // the first ESC is cut off
        } else if (static_cast<unsigned char>(c) < 0x20 && c != 0x18 &&
                   c != 0x1A) {
          take(Event::kText, &c, 1);  // executed; the sequence goes on
        } else if (static_cast<unsigned char>(c) >= 0x80) {
          // A byte past ASCII the emulator ignores, reading on in the
          // escape (ESC, a character, [ begins a sequence): left out.
        } else if (c >= 0x20 && c <= 0x2F) {
          // An intermediate byte: the escape goes on to its final byte.
          const char pair[2] = {kEscape, c};
          take(Event::kText, pair, 2);
          state_ = State::kEscapeIntermediate;
        } else {
          const char pair[2] = {kEscape, c};
          if (c == 'c') take(Event::kErasing, pair, 2);
          take(Event::kText, pair, 2);
          const bool string = c == ']' || c == 'P' || c == '_' || c == '^' ||
                              c == 'X';
          if (string) string_opener_ = c;
          state_ = string ? State::kString : State::kGround;
          // The emulator restores a saved cursor (ESC 8) without bounds,
          // though the screen may have been made smaller since.
          if (c == '8') take(Event::kCursorRestored, nullptr, 0);
        }
        break;
      case State::kEscapeIntermediate: {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte == 0x7F || byte >= 0x80) {
          // Ignored by the emulator, as after ESC.
        } else if (c == kEscape) {
          state_ = State::kEscape;  // the escape is cut off
        } else if (c == '[' || c == ']' || c == 'P') {
          // The emulator reads these as if they came just after the ESC
          // ([ begins a sequence, ] and P a string): the filter too, and
          // hands an ESC again before it. Any other byte from @ on is the
          // escape's final byte (ESC ( B takes ASCII back).
          state_ = State::kEscape;
          continue;
        } else {
          // Executed, one more intermediate byte, or the final byte (which
          // shows nothing), CAN or SUB, which end the escape.
          take(Event::kText, &c, 1);
          if (byte >= 0x30 || c == 0x18 || c == 0x1A) state_ = State::kGround;
        }
        break;
      }
      case State::kSequence: {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte == 0x7F) {
          // Ignored fill, as after ESC.
        } else if (byte >= 0x20 && byte <= 0x3F) {
          // Counted only as far as it matters, so a sequence of any length
          // cannot overflow the count.
          if ((c == ';' || c == ':') &&
              parameters_ <= kMostSequenceParameters) {
            ++parameters_;
          }
          if (sequence_.size() < kMostSequenceBytes) {
            sequence_ += c;
          } else {
            too_long_ = true;
          }
        } else if (byte >= 0x40 && byte <= 0x7E) {
          EndSequence(c, take);
          state_ = State::kGround;
        } else if (c == kEscape) {
          state_ = State::kEscape;  // the sequence is cut off
        } else if (byte < 0x20 && c != 0x18 && c != 0x1A) {
          take(Event::kText, &c, 1);  // executed inside the sequence
        } else {
          // CAN, SUB or a byte no sequence holds: the sequence is dropped.
          take(Event::kText, &c, 1);
          state_ = State::kGround;
        }
        break;
      }
      case State::kString:
        if (c == kEscape) {
          state_ = State::kStringEscape;
          break;
        }
        take(Event::kText, &c, 1);
        if (c == '\x07' || c == 0x18 || c == 0x1A) state_ = State::kGround;
        break;
      case State::kStringEscape:
        if (c == '\\') {
          const char end[2] = {kEscape, '\\'};
          take(Event::kText, end, 2);
          state_ = State::kGround;
        } else {
          // The ESC ends the string and begins a new sequence: a CAN ends
          // the string for the emulator now, as the sequence is held here
          // until it ends (and may be left out).
          take(Event::kText, "\x18", 1);
          state_ = State::kEscape;
          continue;
        }
        break;
    }
    ++at;
  }
}

}  // namespace trc
