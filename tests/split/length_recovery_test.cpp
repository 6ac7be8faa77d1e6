// The repair of records whose length text is wrong: splits of small
// recordings built byte by byte, each output file and log entry compared
// with the bytes expected, scrambled and not.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "files/messages.h"
#include "platform/platform.h"
#include "base/bounded_text.h"
#include "format/record_format.h"
#include "split/scan/length_recovery.h"
#include "split/split_sink.h"
#include "split/scan/source_reader.h"
#include "support/recording_fixtures.h"
#include "support/test_support.h"
#include "split/split_outcome.h"
#include "trlog.h"

namespace {

using namespace split_outcome;

namespace msg = trlog::messages;
using test::Head;
using test::HeaderLine;
using test::Numbered;
using test::Record;
using test::TagLine;

// A record whose length text says length but whose data is data.
std::string WrongRecord(const std::string& tag, const std::string& direction,
                        const std::string& length, const std::string& data) {
  return Head(tag, direction, length) + data + "\n\n";
}

struct RecoveryCase {
  std::string name;
  int mode;
  std::string records;  // plain record bytes after the header line
  Files bodies;         // output suffix -> its bytes after the header line
  Log log;
  std::string flag = "1";
};

std::ostream& operator<<(std::ostream& out, const RecoveryCase& c) {
  return out << c.name;
}

class RecoveryTable : public testing::TestWithParam<RecoveryCase> {};

TEST_P(RecoveryTable, CutsRewritesAndLogs) {
  const RecoveryCase& c = GetParam();
  test::ScratchDirectory scratch;
  Outcome outcome = SplitRecording(scratch, c.flag, c.records, c.mode);
  Files expected;
  for (const auto& body : c.bodies) {
    // The descrambled copy's header line reads back as unscrambled.
    const std::string header =
        body.first.empty() ? HeaderLine("0") : HeaderLine(c.flag);
    expected[Out(body.first)] = header + body.second;
  }
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.outputs, expected);
  EXPECT_EQ(outcome.log, c.log);
}

const std::string kEnd = msg::kEndOfFileReached;
// The records around the damaged one: the cut must leave the one before
// whole, and the scan must go on at the one after.
const std::string kBefore = Record("1", "S", "abcde");
const std::string kAfter = Record("1", "R", "xyz");
// The same two in a per-tag file.
const std::string kBeforeLine = TagLine("S", "abcde");
const std::string kAfterLine = TagLine("R", "xyz");

// Data of n bytes with no marker in it.
std::string Filler(std::size_t n) {
  std::string data;
  for (std::size_t i = 0; i < n; ++i) data += static_cast<char>('a' + i % 26);
  return data;
}

std::vector<RecoveryCase> BaseCases() {
  const std::string six = "123456";
  const std::string ten = "1234567890";
  std::vector<RecoveryCase> cases = {
      // 23 bytes cut: "S-10-05:07\n", 10 data bytes and "\n\n".
      {"Shorter", 0, kBefore + WrongRecord("1", "S", "10", six) + kAfter,
       {{"_1", kBeforeLine + TagLine("S", six) + kAfterLine}},
       {Numbered(msg::kRecordShorter, 2, 4), kEnd}},
      // 18 bytes cut: "S-6-05:07\n", 6 data bytes and "\n\n".
      {"Longer", 0, kBefore + WrongRecord("1", "S", "6", ten) + kAfter,
       {{"_1", kBeforeLine + TagLine("S", ten) + kAfterLine}},
       {Numbered(msg::kRecordLonger, 2, 4), kEnd}},
      {"ThirdRecordShorter", 0,
       kBefore + kBefore + WrongRecord("1", "S", "10", six) + kAfter,
       {{"_1", kBeforeLine + kBeforeLine +
                   TagLine("S", six) + kAfterLine}},
       {Numbered(msg::kRecordShorter, 3, 4), kEnd}},
      // Exactly L bytes cut from the stream, R appended.
      {"ShorterMode1", 1, kBefore + WrongRecord("1", "S", "10", six) + kAfter,
       {{"_1_S", "abcde" + six}, {"_1_R", "xyz"}},
       {Numbered(msg::kRecordShorter, 2, 4), kEnd}},
      {"LongerMode1", 1, kBefore + WrongRecord("1", "S", "6", ten) + kAfter,
       {{"_1_S", "abcde" + ten}, {"_1_R", "xyz"}},
       {Numbered(msg::kRecordLonger, 2, 4), kEnd}},
      // 26 bytes cut from the copy: "\xFE\xFF" "AS-10-05:07\n", 10 data
      // bytes and "\n\n".
      {"ShorterMode2", 2,
       Record("A", "S", "abcde") + WrongRecord("A", "S", "10", six) + kAfter,
       {{"", Record("A", "S", "abcde") + Record("A", "S", six) + kAfter}},
       {Numbered(msg::kRecordShorter, 2, 4), kEnd}},
      // The marker at distance 0, 1 and 2 leaves no data: the record is
      // cut and not written again.
      {"DropAtDistance0", 0, kBefore + Head("1", "S", "3") + kAfter,
       {{"_1", kBeforeLine + kAfterLine}},
       {Numbered(msg::kRecordDropped, 2), kEnd}},
      {"DropAtDistance1", 0, kBefore + Head("1", "S", "3") + "q" + kAfter,
       {{"_1", kBeforeLine + kAfterLine}},
       {Numbered(msg::kRecordDropped, 2), kEnd}},
      {"DropAtDistance2", 0, kBefore + WrongRecord("1", "S", "3", "") + kAfter,
       {{"_1", kBeforeLine + kAfterLine}},
       {Numbered(msg::kRecordDropped, 2), kEnd}},
      {"DropAtDistance2Mode1", 1,
       kBefore + WrongRecord("1", "S", "3", "") + kAfter,
       {{"_1_S", "abcde"}, {"_1_R", "xyz"}},
       {Numbered(msg::kRecordDropped, 2), kEnd}},
      {"DropAtDistance2Mode2", 2,
       kBefore + WrongRecord("1", "S", "3", "") + kAfter,
       {{"", kBefore + kAfter}}, {Numbered(msg::kRecordDropped, 2), kEnd}},
      // The first record of its file dropped: only the header line stays.
      {"DropFirstOfItsFile", 0,
       Record("2", "S", "ok") + WrongRecord("1", "S", "3", "") + kAfter,
       {{"_2", TagLine("S", "ok")}, {"_1", kAfterLine}},
       {Numbered(msg::kRecordDropped, 2), kEnd}},
      {"MarkerAfterZeroBytes", 0,
       kBefore + WrongRecord("1", "S", "3", std::string("ab\0\0cd", 6)) +
           kAfter,
       {{"_1", kBeforeLine +
                   TagLine("S", std::string("ab\0\0cd", 6)) +
                   kAfterLine}},
       {Numbered(msg::kRecordLonger, 2, 3), kEnd}},
      // The search stops at a marker inside the data and takes what
      // follows it for the next record, here one with a 4-byte tag.
      {"DataHoldingMarker", 0,
       kBefore + WrongRecord("1", "S", "30", "abcdef\xFE\xFFijklmnopqrst") +
           kAfter + kAfter,
       {{"_1", kBeforeLine + TagLine("S", "abcd")}},
       {Numbered(msg::kRecordShorter, 2, 26),
        Numbered(msg::kHeadUnrepairable, 3)}},
      // No marker up to the end: the record runs to the end less its
      // trailer, and the split ends there.
      {"EndOfSource", 0, kBefore + WrongRecord("1", "S", "5", Filler(20)),
       {{"_1", kBeforeLine + TagLine("S", Filler(20))}},
       {Numbered(msg::kRecordLonger, 2, 15)}},
      {"EndOfSourceMode1", 1, kBefore + WrongRecord("1", "S", "5", Filler(20)),
       {{"_1_S", "abcde" + Filler(20)}},
       {Numbered(msg::kRecordLonger, 2, 15)}},
      {"EndOfSourceMode2", 2, kBefore + WrongRecord("1", "S", "5", Filler(20)),
       {{"", kBefore + Record("1", "S", Filler(20))}},
       {Numbered(msg::kRecordLonger, 2, 15)}},
      {"EndOfSourceLaterChunk", 0,
       kBefore + WrongRecord("1", "S", "5", Filler(333)),
       {{"_1", kBeforeLine + TagLine("S", Filler(333))}},
       {Numbered(msg::kRecordLonger, 2, 328)}},
  };
  // Real lengths around the end of the first 100-byte chunk: 97 puts the
  // marker's two bytes into two chunks.
  for (int real : {96, 97, 98, 99, 197, 250}) {
    cases.push_back(
        {"RealLength" + std::to_string(real), 0,
         kBefore + WrongRecord("1", "S", "10", Filler(real)) + kAfter,
         {{"_1", kBeforeLine + TagLine("S", Filler(real)) + kAfterLine}},
         {Numbered(msg::kRecordLonger, 2, real - 10), kEnd}});
  }
  cases.push_back(
      {"ShorterInALaterChunk", 0,
       kBefore + WrongRecord("1", "S", "200", Filler(150)) +
           Record("1", "R", Filler(100)),
       {{"_1", kBeforeLine + TagLine("S", Filler(150)) +
                   TagLine("R", Filler(100))}},
       {Numbered(msg::kRecordShorter, 2, 50), kEnd}});
  cases.push_back(
      {"RealLength97Mode2", 2,
       kBefore + WrongRecord("1", "S", "10", Filler(97)) + kAfter,
       {{"", kBefore + Record("1", "S", Filler(97)) + kAfter}},
       {Numbered(msg::kRecordLonger, 2, 87), kEnd}});
  return cases;
}

// Every case on a scrambled recording, and, where the mode allows it, on
// an unscrambled one.
std::vector<RecoveryCase> AllCases() {
  std::vector<RecoveryCase> cases;
  for (RecoveryCase c : BaseCases()) {
    c.name += "Scrambled";
    cases.push_back(c);
    if (c.mode == 2) continue;
    c.name.replace(c.name.size() - 9, 9, "Unscrambled");
    c.flag = "0";
    cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecoveryTable, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<RecoveryCase>& info) {
                           return info.param.name;
                         });

// An output the recovery cannot open: here its name is taken by a
// directory, so the writer could not write the record either. Nothing
// changes, and each wrong marker after it meets the same.
class UnopenableOutput : public testing::TestWithParam<int> {};

TEST_P(UnopenableOutput, LogsTheOpenMessageAndChangesNothing) {
  const int mode = GetParam();
  test::ScratchDirectory scratch;
  const std::string blocked[] = {Out("_1"), Out("_1_S"), Out("")};
  test::MakeDirectory(scratch / kBase);
  test::MakeDirectory(test::Join(scratch / kBase, blocked[mode]));
  // The scanner reads 6 data bytes, skips "78" and meets "90", then
  // "\n\n", before the next marker.
  const std::string records = Record("2", "S", "ok") +
                              WrongRecord("1", "S", "6", "1234567890") +
                              Record("2", "S", "go");
  Outcome outcome = SplitRecording(scratch, "1", records, mode);
  const std::string h = HeaderLine("1");
  const Files expected[] = {
      {{Out("_1"), ""},
       {Out("_2"), h + TagLine("S", "ok") + TagLine("S", "go")}},
      {{Out("_1_S"), ""}, {Out("_2_S"), h + "okgo"}},
      {{Out(""), ""}},
  };
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.outputs, expected[mode]);
  EXPECT_TRUE(test::IsDirectory(test::Join(scratch / kBase, blocked[mode])));
  EXPECT_TRUE(test::ListDirectory(test::Join(scratch / kBase, blocked[mode]))
                  .empty());
  const std::string open = msg::kRecoveryOpenFailed;
  EXPECT_EQ(outcome.log, (Log{open, open, kEnd}));
}

INSTANTIATE_TEST_SUITE_P(Modes, UnopenableOutput, testing::Values(0, 1, 2));

// Called directly: an output shorter than the record it should end in
// (its writer's last append failed part-way) is not cut.
TEST(RecoverRecordLength, LeavesAnOutputShorterThanTheRecord) {
  test::ScratchDirectory scratch;
  const std::string header = HeaderLine("0");
  const std::string records =
      WrongRecord("1", "S", "10", "123456") + Record("1", "S", "next");
  test::WriteFile(scratch / kName, header + records);
  test::MakeDirectory(scratch / kBase);
  const std::string output = test::Join(scratch / kBase, Out("_1"));
  // 22 bytes: one less than the record's 23.
  const std::string partial = "S-10-05:07\n123456\n\n\xFE\xFF" "1";
  test::WriteFile(output, partial);

  trlog::platform::OpenOptions options;
  trlog::platform::File source(
      trlog::platform::OpenFile((scratch / kName).c_str(), options));
  ASSERT_TRUE(source.IsOpen());
  trlog::SourceReader reader(source.Handle(), false);
  ASSERT_TRUE(reader.IsUsable());
  // Where the scanner stands: after the 10 data bytes, the 2 skipped and
  // the 2 examined.
  const std::int64_t at =
      static_cast<std::int64_t>(header.size() + Head("1", "S", "10").size()) +
      14;
  reader.Seek(at);
  const std::string path = scratch / kName;
  trlog::ReopeningOutputFiles files;
  trlog::SplitSink sink(path.c_str(), header.c_str(),
                        trlog::OutputKind::kTagRecords, 0, &files, nullptr);
  const trlog::ScannedRecord previous = {"1",  "S",     "10", "05",
                                         "07", nullptr, 10,   0};
  EXPECT_TRUE(trlog::RecoverRecordLength(previous, 1, &reader, &sink));
  EXPECT_EQ(reader.Position(), at);
  EXPECT_EQ(test::ReadFile(output), partial);
  EXPECT_EQ(test::LogMessages(test::ReadFile(scratch / kLogName)),
            Log{msg::kRecoveryOpenFailed});
}

}  // namespace
