// Splits of small recordings built byte by byte, and of recordings made by
// the built library: every output file and every error log entry is
// compared with the bytes expected.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/messages.h"
#include "base/bounded_text.h"
#include "format/record_format.h"
#include "support/library_loader.h"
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

const std::string kScrambledHeader = HeaderLine("1");
const std::string kPlainHeader = HeaderLine("0");

struct ScanCase {
  std::string name;
  std::string flag;     // the text after "ENCRYPT="; "1" scrambles
  int mode;
  std::string records;  // plain record bytes after the header line
  Files outputs;        // every file of the output directory
  Log log;
};

std::ostream& operator<<(std::ostream& out, const ScanCase& c) {
  return out << c.name;
}

class ScanTable : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, WritesTheOutputsAndLogsTheMessages) {
  const ScanCase& c = GetParam();
  test::ScratchDirectory scratch;
  Outcome outcome = SplitRecording(scratch, c.flag, c.records, c.mode);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.outputs, c.outputs);
  EXPECT_EQ(outcome.log, c.log);
}

// Three sound records with two tags and both directions; the 3-byte tag
// and the zero byte in the data are at the limits of the format.
const std::string kSoundRecords =
    Record("1", "S", "ls -l\r") +
    Record("1", "R", "total 0\r\n", "59", "00") +
    Record("123", "S", std::string("a\0b", 3), "00", "59");

const std::string kEnd = msg::kEndOfFileReached;
const std::string kTruncated = msg::kDataTruncated;

Files SoundTagFiles(const std::string& header) {
  return {{Out("_1"), header + TagLine("S", "6", "ls -l\r") +
                          TagLine("R", "9", "total 0\r\n", "59", "00")},
          {Out("_123"),
           header + TagLine("S", "3", std::string("a\0b", 3), "00", "59")}};
}

Files SoundStreamFiles(const std::string& header) {
  return {{Out("_1_S"), header + "ls -l\r"},
          {Out("_1_R"), header + "total 0\r\n"},
          {Out("_123_S"), header + std::string("a\0b", 3)}};
}

std::vector<ScanCase> SoundCases() {
  const std::string h = kScrambledHeader;
  const std::string p = HeaderLine("2");
  return {
      {"OnlyHeaderScrambledMode0", "1", 0, "", {}, {kEnd}},
      {"OnlyHeaderScrambledMode1", "1", 1, "", {}, {kEnd}},
      {"OnlyHeaderScrambledMode2", "1", 2, "", {}, {kEnd}},
      {"OnlyHeaderUnscrambledMode2", "2", 2, "", {}, {kEnd}},
      {"SoundScrambledMode0", "1", 0, kSoundRecords, SoundTagFiles(h), {kEnd}},
      {"SoundScrambledMode1", "1", 1, kSoundRecords, SoundStreamFiles(h),
       {kEnd}},
      {"SoundScrambledMode2", "1", 2, kSoundRecords,
       {{Out(""), kPlainHeader + kSoundRecords}}, {kEnd}},
      {"SoundUnscrambledMode0", "2", 0, kSoundRecords, SoundTagFiles(p),
       {kEnd}},
      {"SoundUnscrambledMode1", "2", 1, kSoundRecords, SoundStreamFiles(p),
       {kEnd}},
      {"UnscrambledMode2IsRefused", "0", 2, kSoundRecords, {},
       {kNotScrambledEntry}},
      {"UnscrambledMode3IsRefused", "2", 3, kSoundRecords, {},
       {kNotScrambledEntry}},
      // Other modes write the copy without reading minute and second.
      {"ScrambledMode3", "1", 3, kSoundRecords,
       {{Out(""), kPlainHeader + Record("1", "S", "ls -l\r", "00", "00") +
                      Record("1", "R", "total 0\r\n", "00", "00") +
                      Record("123", "S", std::string("a\0b", 3), "00",
                             "00")}},
       {kEnd}},
      {"ScrambledModeMinus1", "1", -1, Record("1", "S", "abc"),
       {{Out(""), kPlainHeader + Record("1", "S", "abc", "00", "00")}},
       {kEnd}},
      {"StrayTrailingByte", "1", 0, Record("1", "S", "abc") + "x",
       {{Out("_1"), h + TagLine("S", "3", "abc")}}, {kEnd}},
      {"EmptyTagMode0", "1", 0, Record("", "R", "abc"),
       {{Out("_"), h + TagLine("R", "3", "abc")}}, {kEnd}},
      {"EmptyTagMode1", "1", 1, Record("", "R", "abc"),
       {{Out("__R"), h + "abc"}}, {kEnd}},
      {"EmptyTagMode2", "1", 2, Record("", "R", "abc"),
       {{Out(""), kPlainHeader + Record("", "R", "abc")}}, {kEnd}},
      {"DataLengthZeroMode0", "1", 0, Record("1", "S", ""),
       {{Out("_1"), h + TagLine("S", "0", "")}}, {kEnd}},
      {"DataLengthZeroMode1", "1", 1, Record("1", "S", ""),
       {{Out("_1_S"), h}}, {kEnd}},
      {"DataLengthZeroMode2", "1", 2, Record("1", "S", ""),
       {{Out(""), kPlainHeader + Record("1", "S", "")}}, {kEnd}},
      // Markers and line feeds inside the data are data: only the length
      // text delimits it.
      {"DataHoldingMarker", "1", 0,
       Record("1", "S", "a\xFE\xFF\n\nb") + Record("1", "R", "\xFE\xFF"),
       {{Out("_1"), h + TagLine("S", "6", "a\xFE\xFF\n\nb") +
                        TagLine("R", "2", "\xFE\xFF")}},
       {kEnd}},
      // The ':' and the line feed of the head and the trailer are skipped
      // unexamined.
      {"SkippedBytesMode0", "1", 0,
       "\xFE\xFF" "1S-3-05x07yabczz" + Record("1", "S", "d"),
       {{Out("_1"), h + TagLine("S", "3", "abc") + TagLine("S", "1", "d")}},
       {kEnd}},
      {"SkippedBytesMode1", "1", 1,
       "\xFE\xFF" "1S-3-\xFE\xFF:\n\nyabczz" + Record("1", "S", "d"),
       {{Out("_1_S"), h + "abcd"}}, {kEnd}},
      {"EndsInsideLastTrailer", "1", 0,
       Record("1", "S", "a") + Record("1", "S", "bc").substr(0, 16),
       {{Out("_1"), h + TagLine("S", "1", "a") + TagLine("S", "2", "bc")}},
       {kEnd}},
      {"EndsBeforeLastTrailer", "1", 1,
       Record("1", "S", "a") + Record("1", "S", "bc").substr(0, 15),
       {{Out("_1_S"), h + "abc"}}, {kEnd}},
  };
}

INSTANTIATE_TEST_SUITE_P(Sound, ScanTable, testing::ValuesIn(SoundCases()),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                           return info.param.name;
                         });

std::vector<ScanCase> DamageCases() {
  const std::string h = kScrambledHeader;
  const std::string a = Record("1", "S", "a");
  const Files first_only = {{Out("_1"), h + TagLine("S", "1", "a")}};
  const std::string twelve = "0123456789ab";
  const std::string many(1234, 'z');
  return {
      // An empty length field: the length stands between the next two '-'.
      {"RepairedLength", "1", 0, "\xFE\xFF" "1S--12-05:07\n" + twelve + "\n\n",
       {{Out("_1"), h + TagLine("S", "12", twelve)}},
       {Numbered(msg::kHeadRepairing, 1), Numbered(msg::kHeadRepaired, 1),
        kEnd}},
      {"RepairedLengthMode2", "1", 2,
       "\xFE\xFF" "1S--12-05:07\n" + twelve + "\n\n",
       {{Out(""), kPlainHeader + Record("1", "S", twelve)}},
       {Numbered(msg::kHeadRepairing, 1), Numbered(msg::kHeadRepaired, 1),
        kEnd}},
      {"RepairedTwice", "1", 0, "\xFE\xFF" "1S---7-05:07\nabcdefg\n\n",
       {{Out("_1"), h + TagLine("S", "7", "abcdefg")}},
       {Numbered(msg::kHeadRepairing, 1), Numbered(msg::kHeadRepaired, 1),
        Numbered(msg::kHeadRepairing, 1), Numbered(msg::kHeadRepaired, 1),
        kEnd}},
      {"RepairedFourDigits", "1", 1,
       "\xFE\xFF" "1S--1234-05:07\n" + many + "\n\n",
       {{Out("_1_S"), h + many}},
       {Numbered(msg::kHeadRepairing, 1), Numbered(msg::kHeadRepaired, 1),
        kEnd}},
      {"FiveDigitsUnrepairable", "1", 0,
       a + "\xFE\xFF" "1S--12345-05:07\n" + std::string(12345, 'z') + "\n\n",
       first_only,
       {Numbered(msg::kHeadRepairing, 2), Numbered(msg::kHeadUnrepairable, 2)}},
      // Messages number the record being read: three written, the fourth.
      {"RepairNumbersTheFourthRecord", "1", 0,
       a + a + a + "\xFE\xFF" "1S--2-05:07\nbc\n\n",
       {{Out("_1"), h + TagLine("S", "1", "a") + TagLine("S", "1", "a") +
                        TagLine("S", "1", "a") + TagLine("S", "2", "bc")}},
       {Numbered(msg::kHeadRepairing, 4), Numbered(msg::kHeadRepaired, 4),
        kEnd}},
      {"FourByteTag", "1", 0, a + a + a + Record("1234", "S", "x"),
       {{Out("_1"), h + TagLine("S", "1", "a") + TagLine("S", "1", "a") +
                        TagLine("S", "1", "a")}},
       {Numbered(msg::kHeadUnrepairable, 4)}},
      {"TwoByteDirection", "1", 0, a + Record("1", "SR", "x"), first_only,
       {Numbered(msg::kHeadUnrepairable, 2)}},
      {"SixDigitLength", "1", 0,
       a + "\xFE\xFF" "1S-123456-05:07\n" + std::string(200, 'z'), first_only,
       {Numbered(msg::kHeadUnrepairable, 2)}},
      {"WrongFirstMarker", "1", 0, "\xFE\xFE" + a.substr(2) + a, {},
       {Numbered(msg::kHeadUnrepairable, 1)}},
      {"DataBeyondTheEnd", "1", 0, a + Head("1", "S", "50") + "abc",
       first_only, {kTruncated}},
      {"DataBeyondTheEndFirstRecord", "1", 1, Head("1", "S", "50") + "abc",
       {}, {kTruncated}},
      // The end of the file anywhere inside a record head.
      {"EndAfterMarker", "1", 0, a + "\xFE\xFF", first_only, {kTruncated}},
      {"EndInsideTag", "1", 0, a + "\xFE\xFF" "12", first_only, {kTruncated}},
      {"EndInsideDirection", "1", 0, a + "\xFE\xFF" "12S", first_only,
       {kTruncated}},
      {"EndInsideLength", "1", 0, a + "\xFE\xFF" "1S-12", first_only,
       {kTruncated}},
      {"EndInsideRepairedLength", "1", 0, a + "\xFE\xFF" "1S--12", first_only,
       {Numbered(msg::kHeadRepairing, 2), kTruncated}},
      {"EndInsideMinute", "1", 0, a + "\xFE\xFF" "1S-1-0", first_only,
       {kTruncated}},
      {"EndBeforeColon", "1", 0, a + "\xFE\xFF" "1S-1-05", first_only,
       {kTruncated}},
      {"EndInsideSecond", "1", 0, a + "\xFE\xFF" "1S-1-05:0", first_only,
       {kTruncated}},
      {"EndBeforeLineFeed", "1", 0, a + "\xFE\xFF" "1S-1-05:07", first_only,
       {kTruncated}},
      {"EndInsideSkippedTimeMode1", "1", 1, a + "\xFE\xFF" "1S-1-05:", 
       {{Out("_1_S"), h + "a"}}, {kTruncated}},
  };
}

INSTANTIATE_TEST_SUITE_P(Damage, ScanTable, testing::ValuesIn(DamageCases()),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                           return info.param.name;
                         });

// Output files grow with every split; the header line stands once.
class SplitTwice : public testing::TestWithParam<int> {};

TEST_P(SplitTwice, AppendsTheRecordsAgainUnderOneHeader) {
  const int mode = GetParam();
  test::ScratchDirectory scratch;
  const std::string records = Record("1", "S", "ab") + Record("1", "R", "c");
  SplitRecording(scratch, "1", records, mode);
  Outcome second = SplitAt(scratch / kName, mode);
  const std::string h = kScrambledHeader;
  const std::string lines = TagLine("S", "2", "ab") + TagLine("R", "1", "c");
  const Files expected[] = {
      {{Out("_1"), h + lines + lines}},
      {{Out("_1_S"), h + "abab"}, {Out("_1_R"), h + "cc"}},
      {{Out(""), kPlainHeader + records + records}},
  };
  EXPECT_EQ(second.result, 1);
  EXPECT_EQ(second.outputs, expected[mode]);
  EXPECT_EQ(second.log, (Log{kEnd, kEnd}));
}

INSTANTIATE_TEST_SUITE_P(Modes, SplitTwice, testing::Values(0, 1, 2));

// ---- Recordings made by the built library ---------------------------------

struct Recorded {
  std::string tag, direction, data;
};

const Recorded kLibraryRecords[] = {
    {"1", "S", "abc"},
    {"1", "R", std::string("x\0\xFE\xFF\n\ny", 7)},
    {"", "R", ""},
    {"12", "S", std::string(300, 'q')},
};

std::string TwoDigits(int value) {
  char text[8];
  trlog::FormatBounded(text, sizeof text, "%02d", value);
  return text;
}

// Records kLibraryRecords through the library's exports into a fresh
// directory; returns the directory and the minute and second of the heads.
test::UtcTime RecordThroughLibrary(
    int flag, std::unique_ptr<test::ScratchDirectory>* scratch) {
  const test::LoadedLibrary& library = test::Library();
  return test::WithSteadyClock([&] {
    scratch->reset();
    scratch->reset(new test::ScratchDirectory);
    EXPECT_EQ(library.SetMonitor((*scratch)->path().c_str(), 0, "lib 1.0",
                                 flag),
              0);
    for (const Recorded& r : kLibraryRecords) {
      library.RecordData(r.tag.c_str(), r.direction.c_str(), r.data.data(),
                         static_cast<int>(r.data.size()));
    }
    library.EndMonitor(0);
  });
}

// The recording number of the first recording in an empty directory.
std::string LibraryOut(const std::string& suffix) {
  return "GR000000" + suffix + ".trc";
}

class LibraryRecording : public testing::TestWithParam<int> {};

TEST_P(LibraryRecording, SplitsInEveryModeThroughTheExports) {
  const int flag = GetParam();
  const bool scrambled = flag == trlog::kScrambled;
  const test::LoadedLibrary& library = test::Library();
  ASSERT_TRUE(library.loaded()) << TRLOG_LIBRARY_PATH;
  std::unique_ptr<test::ScratchDirectory> scratch;
  const test::UtcTime time = RecordThroughLibrary(flag, &scratch);
  const std::string mm = TwoDigits(time.minute), ss = TwoDigits(time.second);

  const std::string path = *scratch / "GR000000.trc";
  const std::string recording = test::ReadFile(path);
  const std::size_t end_of_header = recording.find("\n\n");
  ASSERT_NE(end_of_header, std::string::npos);
  const std::string header = recording.substr(0, end_of_header + 2);
  EXPECT_NE(header.find("|TRVERSION=lib 1.0|ENCRYPT=" + std::to_string(flag)),
            std::string::npos);

  std::string plain;
  Files expected;
  for (const Recorded& r : kLibraryRecords) {
    plain += Record(r.tag, r.direction, r.data, mm, ss);
    std::string& tag_file = expected[LibraryOut("_" + r.tag)];
    if (tag_file.empty()) tag_file = header;
    tag_file +=
        TagLine(r.direction, std::to_string(r.data.size()), r.data, mm, ss);
    std::string& stream = expected[LibraryOut("_" + r.tag + "_" + r.direction)];
    if (stream.empty()) stream = header;
    stream += r.data;
  }
  ASSERT_EQ(recording.substr(header.size()),
            scrambled ? test::Xor(plain, trlog::kKeyByte) : plain);
  Log log = {kEnd, kEnd};
  if (scrambled) {
    std::string copy = header;
    copy[copy.find("ENCRYPT=") + 8] = '0';
    expected[LibraryOut("")] = copy + plain;
    log.push_back(kEnd);
  } else {
    log.push_back(kNotScrambledEntry);
  }

  Outcome outcome;
  for (int mode : {0, 1, 2}) {
    outcome = SplitAt(path, mode, library.SplitFile);
    EXPECT_EQ(outcome.result, 1) << "mode " << mode;
  }
  EXPECT_EQ(outcome.outputs, expected);
  EXPECT_EQ(outcome.log, log);
}

INSTANTIATE_TEST_SUITE_P(Flags, LibraryRecording, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 1 ? "Scrambled"
                                                              : "Unscrambled");
                         });

TEST(LibraryRecordingOpen, SplitsARecordingStillOpenForRecording) {
  const test::LoadedLibrary& library = test::Library();
  ASSERT_TRUE(library.loaded()) << TRLOG_LIBRARY_PATH;
  std::unique_ptr<test::ScratchDirectory> scratch;
  Outcome outcome;
  const test::UtcTime time = test::WithSteadyClock([&] {
    scratch.reset();
    scratch.reset(new test::ScratchDirectory);
    EXPECT_EQ(library.SetMonitor(scratch->path().c_str(), 0, "open", 1), 0);
    library.RecordData("7", "S", "ab", 2);
    library.RecordData("7", "R", "cde", 3);
    outcome = SplitAt(*scratch / "GR000000.trc", 0, library.SplitFile, true);
    library.RecordData("7", "S", "after", 5);
    library.EndMonitor(0);
  });
  const std::string mm = TwoDigits(time.minute), ss = TwoDigits(time.second);
  const std::string recording = test::ReadFile(*scratch / "GR000000.trc");
  const std::string header = recording.substr(0, recording.find("\n\n") + 2);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.outputs,
            (Files{{LibraryOut("_7"), header + TagLine("S", "2", "ab", mm, ss) +
                                   TagLine("R", "3", "cde", mm, ss)}}));
  EXPECT_EQ(outcome.log, Log{kEnd});
  // Recording went on after the split.
  EXPECT_EQ(recording.substr(header.size()),
            test::Xor(Record("7", "S", "ab", mm, ss) +
                          Record("7", "R", "cde", mm, ss) +
                          Record("7", "S", "after", mm, ss),
                      trlog::kKeyByte));
}

}  // namespace
