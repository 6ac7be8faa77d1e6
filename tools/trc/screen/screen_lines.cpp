// ScreenLines, the screen model's face: each call handed to the model.
#include "screen/screen_lines.h"

#include <cstdio>

#include "screen/mark_count.h"
#include "screen/screen_model.h"

namespace trc {

ScreenLines::ScreenLines(int columns, int rows, Encoding encoding,
                         ScreenLineSink* sink)
    : model_(new ScreenModel(columns, rows, encoding, sink)) {}

ScreenLines::~ScreenLines() = default;

void ScreenLines::Feed(const char* bytes, std::size_t count,
                       const ScreenMoment& at) {
  model_->Feed(bytes, count, at);
}

void ScreenLines::Resize(int columns, int rows, const ScreenMoment& at) {
  model_->Resize(columns, rows, at);
}

void ScreenLines::Finish(const ScreenMoment& end) { model_->Finish(end); }

std::vector<std::string> ScreenLines::Rows(bool ansi) const {
  return model_->Rows(ansi);
}

const ScreenMoment& MomentHolding(const ScreenLine& line, std::size_t end) {
  for (const LineStep& step : line.steps) {
    if (step.length >= end) return step.at;
  }
  return line.steps.empty() ? line.appeared : line.steps.back().at;
}

int ScreenLines::columns() const { return model_->columns(); }
int ScreenLines::rows() const { return model_->rows(); }
long ScreenLines::dropped_marks() const { return model_->dropped_marks(); }

void SayDroppedMarks(const char* command, const ScreenLines& screen) {
  const long dropped = screen.dropped_marks();
  if (dropped == 0) return;
  std::fprintf(stderr,
               "trc %s: %ld combining mark%s past the fifth on one character "
               "%s left out: the terminal emulator keeps %d\n",
               command, dropped, dropped == 1 ? "" : "s",
               dropped == 1 ? "was" : "were", kMostCellMarks);
}

}  // namespace trc
