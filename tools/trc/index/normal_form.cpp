// NFC through utf8proc. A boundary before an ASCII character is one of
// the normal form too (no ASCII character composes with what precedes it
// nor moves past a mark), so the steps of a line are placed one stretch
// between such boundaries at a time.
#include "index/normal_form.h"

#include <utf8proc.h>

#include <cstdlib>
#include <vector>

namespace trc {
namespace {

// NFC of the size bytes at text; false when they are not valid UTF-8.
bool Composed(const char* text, std::size_t size, std::string* composed) {
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t length = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(text),
      static_cast<utf8proc_ssize_t>(size), &result,
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0) return false;
  composed->assign(reinterpret_cast<const char*>(result),
                   static_cast<std::size_t>(length));
  std::free(result);
  return true;
}

bool IsAscii(char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; }

// How many bytes of whole characters a and b agree on from their start.
std::size_t Agreeing(const std::string& a, const std::string& b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  while (n > 0 && n < b.size() &&
         (static_cast<unsigned char>(b[n]) & 0xC0) == 0x80) {
    --n;
  }
  return n;
}

}  // namespace

std::string ComposedText(const std::string& utf8) {
  for (char c : utf8) {
    if (!IsAscii(c)) {
      std::string composed;
      return Composed(utf8.data(), utf8.size(), &composed) ? composed : utf8;
    }
  }
  return utf8;  // ASCII is its own NFC
}

void ComposeLine(IndexedLine* line) {
  const std::string& text = line->text;
  bool ascii = true;
  for (char c : text) ascii = ascii && IsAscii(c);
  if (ascii) return;  // ASCII is its own NFC
  std::string whole;
  if (!Composed(text.data(), text.size(), &whole)) return;
  if (whole == text) return;
  // Each stretch runs from a boundary (the start, or an ASCII character)
  // to the next; composed alone, the stretches make the whole.
  std::vector<IndexedStep>& steps = line->steps;
  std::size_t next_step = 0;
  std::size_t from = 0;     // the stretch, in the recorded text
  std::size_t composed_from = 0;  // where it begins in the composed
  std::size_t least = 0;    // the steps' lengths only grow
  while (from < text.size() || next_step < steps.size()) {
    std::size_t to = from + 1;
    while (to < text.size() && !IsAscii(text[to])) ++to;
    if (to > text.size()) to = text.size();
    std::string stretch;
    Composed(text.data() + from, to - from, &stretch);
    for (; next_step < steps.size() && steps[next_step].length <= to;
         ++next_step) {
      IndexedStep& step = steps[next_step];
      std::size_t inside = step.length > from ? step.length - from : 0;
      std::size_t placed = 0;
      if (step.length >= to) {
        placed = stretch.size();
      } else if (inside > 0) {
        // A step that ends inside a character is taken to its start.
        while (inside > 0 &&
               (static_cast<unsigned char>(text[from + inside]) & 0xC0) ==
                   0x80) {
          --inside;
        }
        std::string part;
        if (Composed(text.data() + from, inside, &part)) {
          placed = Agreeing(part, stretch);
        }
      }
      step.length = composed_from + placed;
      if (step.length < least) step.length = least;
      least = step.length;
    }
    composed_from += stretch.size();
    if (to >= text.size()) {
      // Steps past the text (none should be) end with it.
      for (; next_step < steps.size(); ++next_step) {
        steps[next_step].length = whole.size();
      }
      break;
    }
    from = to;
  }
  line->text = whole;
}

}  // namespace trc
