// The column of a line's steps, written and read, and a hit's moment and
// time range taken from them.
#include "index/line_steps.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace trc {
namespace {

// Milliseconds from base to value, whole.
long long MillisecondsAfter(double value, double base) {
  return std::llround((value - base) * 1000);
}

// base and ms milliseconds, to the millisecond, as a time stored whole.
double AfterMilliseconds(double base, long long ms) {
  return std::round((base + static_cast<double>(ms) / 1000) * 1000) / 1000;
}

}  // namespace

std::string StepsText(const IndexedLine& line) {
  if (line.steps.size() < 2) return std::string();
  std::string text;
  for (const IndexedStep& step : line.steps) {
    char field[128];
    std::snprintf(field, sizeof field, "%s%zu:%lld:%lld:%ld%s",
                  text.empty() ? "" : " ", step.length,
                  MillisecondsAfter(step.time, line.time),
                  MillisecondsAfter(step.seconds, line.seconds), step.record,
                  step.certain ? "" : "?");
    text += field;
  }
  return text;
}

bool ReadSteps(const std::string& text, IndexedLine* line) {
  line->steps.clear();
  const char* at = text.c_str();
  while (*at != '\0') {
    unsigned long long length = 0;
    long long time = 0, seconds = 0;
    long record = 0;
    int used = 0;
    if (std::sscanf(at, "%llu:%lld:%lld:%ld%n", &length, &time, &seconds,
                    &record, &used) != 4) {
      line->steps.clear();
      return false;
    }
    at += used;
    IndexedStep step;
    step.length = static_cast<std::size_t>(length);
    step.time = AfterMilliseconds(line->time, time);
    step.seconds = AfterMilliseconds(line->seconds, seconds);
    step.record = record;
    step.certain = *at != '?';
    if (*at == '?') ++at;
    if (*at == ' ') ++at;
    line->steps.push_back(step);
  }
  return true;
}

double LastStepTime(const IndexedLine& line) {
  return line.steps.size() < 2 ? line.time : line.steps.back().time;
}

void TakeMomentOf(std::size_t end, SearchHit* hit) {
  IndexedLine& line = hit->line;
  if (line.typed || line.steps.size() < 2) return;
  const IndexedStep* holding = &line.steps.back();
  for (const IndexedStep& step : line.steps) {
    if (step.length >= end) {
      holding = &step;
      break;
    }
  }
  line.time = holding->time;
  line.seconds = holding->seconds;
  line.record = holding->record;
  line.certain = holding->certain;
}

void TakeMomentOfMatch(const std::string& steps, const SearchPattern& pattern,
                       SearchHit* hit) {
  hit->line_time = hit->line.time;
  hit->line_record = hit->line.record;
  if (steps.empty() || !ReadSteps(steps, &hit->line)) return;
  // A line the engine found that trc cannot place the match in (a server
  // folds case beyond ASCII) held it once it stood whole.
  const std::size_t end = pattern.FirstEnd(hit->line.text);
  TakeMomentOf(end > 0 ? end : hit->line.text.size(), hit);
}

bool WithinTimes(const IndexedLine& line, const SearchQuery& query) {
  const double until = query.has_until ? query.until : 1e300;
  if (line.time > until) return false;
  if (!query.has_since || line.time >= query.since) return true;
  // The first whole hours later that reach since.
  return !line.certain &&
         line.time + 3600 * std::ceil((query.since - line.time) / 3600) <=
             until;
}

}  // namespace trc
