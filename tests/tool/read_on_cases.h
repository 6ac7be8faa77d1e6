// Recordings with a record whose length runs past the end of the file, or
// with a doubled marker, each with what the readers find in it: the
// records they recover and the damage they report, entry by entry.
#ifndef TRLOG_TESTS_TOOL_READ_ON_CASES_H
#define TRLOG_TESTS_TOOL_READ_ON_CASES_H

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// One entry of trc list, as the readers should find it.
struct ReadOnEntry {
  std::int64_t offset;
  bool has_record;
  std::string tag;        // of a record
  std::string direction;  // of a record
  std::uint32_t length;   // as its head says
  std::string data;       // the data cat writes
  std::string damage;     // list's text of the damage, empty when none
  std::string json_damage;  // the kind in list --json, empty when none
  std::int64_t skipped;     // list --json's "skipped", 0 when none
  std::string listed_tag;   // the tag as list shows it, when not as it is
};

struct ReadOnCase {
  std::string name;
  std::string records;  // after the header line, unscrambled
  std::vector<ReadOnEntry> entries;

  // The data of the received records of tag 1: what the screen shows.
  std::vector<std::string> ShownLines() const;
  long Records() const;
  long Damaged() const;
};

// Every case; none holds more lines of tag 1 than a screen of 24 rows.
std::vector<ReadOnCase> ReadOnCases();

// Data that the damage hides: no reader may show it.
extern const char kHiddenText[];

}  // namespace tool

#endif  // TRLOG_TESTS_TOOL_READ_ON_CASES_H
