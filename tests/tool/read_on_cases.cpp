// The recordings of read_on_cases.h, built part by part with the entries
// each part gives.
#include "read_on_cases.h"

#include <cstdio>

#include "tool_test_support.h"

namespace tool {

const char kHiddenText[] = "hidden";

namespace {

// Builds the records of a case after the header line of HeaderLine().
class Builder {
 public:
  explicit Builder(std::string name) { case_.name = std::move(name); }

  // A record the readers recover; a wrong length text is repaired.
  Builder& Sound(const std::string& tag, const std::string& direction,
                 const std::string& data, const std::string& length = "") {
    char time[8];
    std::snprintf(time, sizeof time, "00:%02d", ++seconds_ % 60);
    const std::string bytes = RecordBytes(tag, direction, data, time, length);
    EndStretch();
    ReadOnEntry entry = {Offset(), true, tag, direction,
                         static_cast<std::uint32_t>(length.empty()
                                                        ? data.size()
                                                        : std::stoul(length)),
                         data, "", "", 0, ""};
    if (!length.empty()) {
      entry.damage = "wrong length: real length " + std::to_string(data.size());
      entry.json_damage = "wrong_length";
    }
    case_.entries.push_back(entry);
    case_.records += bytes;
    return *this;
  }

  // A line of terminal output, tag 1.
  Builder& Line() {
    return Sound("1", "R", "line " + std::to_string(lines_++) + "\r\n");
  }

  // A record whose length text runs past the end of the file; the readers
  // pass over it, with whatever follows up to the next record they can
  // take. Its data holds after first.
  Builder& PastTheEnd(const std::string& length, const std::string& tag = "1",
                      const std::string& after = "") {
    Stretch("length past the end of the file", "length_past_end");
    case_.records += RecordBytes(tag, "R", std::string(kHiddenText) + after,
                                 "00:00", length);
    return *this;
  }

  // The last record as list shows its tag.
  Builder& Listed(const std::string& tag) {
    case_.entries.back().listed_tag = tag;
    return *this;
  }

  // The first marker of a doubled one before the record that follows.
  Builder& DoubledMarker() {
    EndStretch();
    case_.entries.push_back({Offset(), false, "", "", 0, "",
                             "doubled marker: 2 bytes passed over to the next "
                             "record",
                             "doubled_marker", 2, ""});
    case_.records += "\xFE\xFF";
    return *this;
  }

  // Bytes of the stretch being passed over.
  Builder& Passed(const std::string& bytes) {
    case_.records += bytes;
    return *this;
  }

  // Bytes that begin a stretch the readers pass over after a head they
  // cannot read.
  Builder& Unreadable(const std::string& bytes) {
    Stretch("unreadable head", "unreadable_head");
    case_.records += bytes;
    return *this;
  }

  ReadOnCase Done() {
    if (stretch_ >= 0) {
      // Nothing after it: the file ends inside the record.
      case_.entries.push_back({stretch_, false, "", "", 0, "",
                               "end of file inside the record", "end_of_file",
                               0, ""});
      stretch_ = -1;
    }
    return case_;
  }

 private:
  std::int64_t Offset() const {
    return static_cast<std::int64_t>(HeaderLine().size() +
                                     case_.records.size());
  }

  void Stretch(const std::string& what, const std::string& kind) {
    if (stretch_ >= 0) return;
    stretch_ = Offset();
    stretch_what_ = what;
    stretch_kind_ = kind;
  }

  void EndStretch() {
    if (stretch_ < 0) return;
    const std::int64_t size = Offset() - stretch_;
    case_.entries.push_back({stretch_, false, "", "", 0, "",
                             stretch_what_ + ": " + std::to_string(size) +
                                 " bytes passed over to the next record",
                             stretch_kind_, size, ""});
    stretch_ = -1;
  }

  ReadOnCase case_;
  int seconds_ = 0;
  int lines_ = 0;
  std::int64_t stretch_ = -1;
  std::string stretch_what_;
  std::string stretch_kind_;
};

// Data of n bytes that holds no marker.
std::string Filler(std::size_t n) {
  std::string data;
  for (std::size_t i = 0; i < n; ++i) data += "abc-SR\n"[i % 7];
  return data;
}

}  // namespace

std::vector<std::string> ReadOnCase::ShownLines() const {
  std::vector<std::string> lines;
  for (const ReadOnEntry& entry : entries) {
    if (entry.has_record && entry.tag == "1" && entry.direction == "R") {
      lines.push_back(entry.data.substr(0, entry.data.size() - 2));
    }
  }
  return lines;
}

long ReadOnCase::Records() const {
  long records = 0;
  for (const ReadOnEntry& entry : entries) records += entry.has_record;
  return records;
}

long ReadOnCase::Damaged() const {
  long damaged = 0;
  for (const ReadOnEntry& entry : entries) damaged += !entry.damage.empty();
  return damaged;
}

std::vector<ReadOnCase> ReadOnCases() {
  // The search for the next record reads 64 KiB pieces from a byte after
  // the damaged head: a stretch of 64 KiB puts the next marker's first
  // byte last in the first piece, its second first in the next.
  const long kEdge = 64 * 1024;
  const long kHeadAndTrailer = 17 + 2;  // "\xFE\xFF" "1R-99999-00:00\n"
  const long kHidden = static_cast<long>(std::string(kHiddenText).size());
  auto edge = [&](long shift) {
    return static_cast<std::size_t>(kEdge + shift - kHeadAndTrailer - kHidden);
  };
  std::vector<ReadOnCase> cases;
  cases.push_back(Builder("length past the end at the first record")
                      .PastTheEnd("93313").Line().Line().Line().Done());
  cases.push_back(Builder("length past the end in the middle")
                      .Line().Line().PastTheEnd("99999").Line().Line().Done());
  cases.push_back(Builder("length past the end at the last record")
                      .Line().Line().PastTheEnd("93313").Done());
  cases.push_back(Builder("a length just past the end at the last record")
                      .Line().PastTheEnd("9").Done());
  cases.push_back(Builder("two lengths past the end in a row: one stretch")
                      .Line().PastTheEnd("93313").PastTheEnd("12345").Line()
                      .Done());
  cases.push_back(
      Builder("three-byte tags, the next record's length of five digits")
          .Line().PastTheEnd("99999", "abc").Sound("xyz", "S", Filler(10000))
          .Line().Done());
  for (long shift : {-1L, 0L, 1L}) {
    cases.push_back(Builder("the next marker at the 64 KiB edge, " +
                            std::to_string(shift))
                        .Line().PastTheEnd("99999", "1", Filler(edge(shift)))
                        .Line().Line().Done());
  }
  cases.push_back(
      Builder("false heads inside the data passed over")
          .Line()
          .PastTheEnd("99999", "1",
                      // lands on the trailer, then no marker
                      "\xFE\xFF" "1R-2-00:00\nzz\n\nq"
                      // lands on no trailer
                      "\xFE\xFF" "1R-3-00:00\nabcdef"
                      // lands past the end
                      "\xFE\xFF" "1R-9999-00:00\nab"
                      // a marker pair beginning the tag, then a sound head
                      // that lands on the trailer and no marker
                      "\xFE\xFF\xFE\xFF" "R-1-00:00\nz\n\nx")
          .Line().Line().Done());
  cases.push_back(Builder("a tag beginning with the marker's first byte")
                      .Line().PastTheEnd("93313")
                      .Sound("\xFE" "5", "R", "q").Listed("\xEF\xBF\xBD" "5")
                      .Line().Done());
  cases.push_back(Builder("a doubled marker between records")
                      .Line().DoubledMarker().Line().Line().Done());
  cases.push_back(Builder("a doubled marker at the first record")
                      .DoubledMarker().Line().Line().Done());
  cases.push_back(Builder("a doubled marker before an empty tag")
                      .Line().DoubledMarker().Sound("", "R", "q").Line()
                      .Done());
  cases.push_back(Builder("a doubled marker before a wrong length")
                      .Line().DoubledMarker()
                      .Sound("1", "R", "line x\r\n", "3").Line().Done());
  cases.push_back(Builder("a doubled marker after a length past the end")
                      .Line().PastTheEnd("93313").Passed("\xFE\xFF").Line()
                      .Done());
  cases.push_back(Builder("a tripled marker: a tag that cannot be read")
                      .Line().Unreadable("\xFE\xFF\xFE\xFF").Line().Line()
                      .Done());
  return cases;
}

}  // namespace tool
