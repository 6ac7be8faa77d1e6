// MarkCount: UTF-8 decoded a byte at a time, marks told by utf8proc.
#include "screen/mark_count.h"

#include <utf8proc.h>

namespace trc {

void MarkCount::Read(const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (more_ > 0 && (byte & 0xC0) == 0x80) {
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--more_ == 0) Take(code_);
      continue;
    }
    more_ = 0;
    if (byte < 0x80) {
      // No mark in ASCII: a printable character begins a cell.
      run_ = byte >= 0x20 && byte != 0x7F ? 0 : -1;
    } else if ((byte & 0xE0) == 0xC0) {
      code_ = byte & 0x1F;
      more_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      code_ = byte & 0x0F;
      more_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      code_ = byte & 0x07;
      more_ = 3;
    } else {
      run_ = -1;
    }
  }
}

// A mark after a character counts towards its cell; a control, an escape
// or anything else begins again.
void MarkCount::Take(std::int32_t code) {
  const utf8proc_category_t category = utf8proc_category(code);
  if (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME) {
    if (run_ >= 0 && ++run_ > kMostCellMarks) ++dropped_;
    return;
  }
  run_ = code >= 0x20 && code != 0x7F ? 0 : -1;
}

}  // namespace trc
