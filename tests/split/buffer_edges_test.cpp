// Splits where the fast paths meet their edges: records whose head, data or
// trailer straddles the end of the reader's buffer, plain and scrambled;
// more outputs than the kept set and the name cache hold, taken up again
// after others took their places; and more records in one output's buffer
// than it keeps the starts of. Both output policies must write exactly the
// bytes the records call for.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "files/messages.h"
#include "format/record_format.h"
#include "split/output_files.h"
#include "split/scan/source_reader.h"
#include "support/recording_fixtures.h"
#include "support/split_policies.h"
#include "support/test_support.h"

namespace {

namespace msg = trlog::messages;
using test::HeaderLine;
using test::Record;
using test::TagLine;
using Outputs = std::map<std::string, std::string>;

const std::string kRecordingName = "GR000000.trc";

std::string Out(const std::string& suffix) {
  return "GR000000" + suffix + ".trc";
}

// The outputs and the log of a split of recording (records after a header
// with flag) in mode through policy.
struct Split {
  Outputs outputs;
  std::vector<std::string> log;
};

Split SplitOf(const std::string& records, bool scrambled, int mode,
              test::Policy policy) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  test::WriteFile(path, HeaderLine(scrambled ? "1" : "0") +
                            (scrambled ? test::Xor(records, trlog::kKeyByte)
                                       : records));
  EXPECT_EQ(test::SplitWith(policy, path, mode), 1);
  return Split{test::OutputsIn(scratch.path()),
               test::LogMessages(test::ReadFile(scratch / "LogonError.txt"))};
}

// Records of tag 1 that make the record after them begin at offset
// (counted from the first record) into the recording.
std::string FillerTo(std::size_t offset) {
  std::string records;
  while (offset - records.size() > 70000) {
    records += Record("1", "S", std::string(60000, 'f'));
  }
  const std::size_t rest = offset - records.size();
  std::string data(rest, 'f');
  // The length text grows with the data: shorten the data to match.
  while (Record("1", "S", data).size() > rest) data.pop_back();
  return records + Record("1", "S", data);
}

TEST(BufferEdges, RecordsAcrossTheEndOfTheReadersBufferSplitWhole) {
  // The reader's first fill holds this many bytes from the first record on.
  const std::size_t edge = trlog::SourceReader::kCapacity;
  const std::string data(40, 'd');
  const std::string next = Record("2", "R", "after");
  // Where the record of tag 2 begins, relative to the edge: each byte of its
  // marker, tag, direction, length, time, data and trailer in turn ends
  // the buffer (at 54 its data does, leaving no byte after it).
  for (std::size_t before = 1; before <= 70; ++before) {
    for (bool scrambled : {false, true}) {
      const std::string target = Record("2", "S", data, "12", "34");
      const std::string records = FillerTo(edge - before) + target + next;
      ASSERT_EQ(FillerTo(edge - before).size(), edge - before);
      for (test::Policy policy : test::kPolicies) {
        SCOPED_TRACE(std::string(test::PolicyName(policy)) + " before " +
                     std::to_string(before) +
                     (scrambled ? " scrambled" : " plain"));
        const Split streams = SplitOf(records, scrambled, 1, policy);
        const std::string header = HeaderLine(scrambled ? "1" : "0");
        EXPECT_EQ(streams.outputs.at(Out("_2_S")), header + data);
        EXPECT_EQ(streams.outputs.at(Out("_2_R")), header + "after");
        EXPECT_EQ(streams.log, std::vector<std::string>{msg::kEndOfFileReached});
        const Split tags = SplitOf(records, scrambled, 0, policy);
        EXPECT_EQ(tags.outputs.at(Out("_2")),
                  header + TagLine("S", "40", data, "12", "34") +
                      TagLine("R", "5", "after"));
      }
    }
  }
}

TEST(BufferEdges, TheLongestRecordAcrossTheBuffersEndSplitsWhole) {
  const std::string longest(trlog::kLargestRecordData, 'x');
  const std::string records =
      FillerTo(trlog::SourceReader::kCapacity - 50000) +
      Record("2", "S", longest) + Record("2", "S", "tail");
  for (test::Policy policy : test::kPolicies) {
    SCOPED_TRACE(test::PolicyName(policy));
    const Split split = SplitOf(records, true, 1, policy);
    EXPECT_EQ(split.outputs.at(Out("_2_S")),
              HeaderLine("1") + longest + "tail");
  }
}

// Tags t00, t01, ... in turn, rounds times over, each record's data naming
// its tag and round.
struct ManyTags {
  std::string records;
  std::map<std::string, std::string> streams;  // tag -> data of mode 1 (S)
  std::map<std::string, std::string> lines;    // tag -> tag file of mode 0
};

ManyTags RecordsOfTags(int tags, int rounds) {
  ManyTags many;
  for (int round = 0; round < rounds; ++round) {
    for (int t = 0; t < tags; ++t) {
      const std::string tag = (t < 10 ? "t0" : "t") + std::to_string(t);
      const std::string data = tag + "/" + std::to_string(round) + ";";
      many.records += Record(tag, "S", data);
      many.streams[tag] += data;
      many.lines[tag] += TagLine("S", data);
    }
  }
  return many;
}

TEST(BufferEdges, MoreOutputsThanAreKeptEachGetTheirOwnRecords) {
  // 100 outputs: three times the kept set and more than the names held,
  // each taken up again after the others.
  const ManyTags many = RecordsOfTags(100, 3);
  for (test::Policy policy : test::kPolicies) {
    SCOPED_TRACE(test::PolicyName(policy));
    const Split streams = SplitOf(many.records, false, 1, policy);
    ASSERT_EQ(streams.outputs.size(), many.streams.size());
    for (const auto& tag : many.streams) {
      EXPECT_EQ(streams.outputs.at(Out("_" + tag.first + "_S")),
                HeaderLine("0") + tag.second)
          << tag.first;
    }
    const Split tags = SplitOf(many.records, false, 0, policy);
    ASSERT_EQ(tags.outputs.size(), many.lines.size());
    for (const auto& tag : many.lines) {
      EXPECT_EQ(tags.outputs.at(Out("_" + tag.first)),
                HeaderLine("0") + tag.second)
          << tag.first;
    }
  }
}

TEST(BufferEdges, ManyTinyRecordsInOneBufferAndARepairAfterThem) {
  // More records than a kept output's buffer holds the starts of (four
  // bytes each, beside the data), some of no data,
  // before one whose length text is short by three bytes.
  std::string records;
  std::string stream;
  const std::size_t count = trlog::KeepingOutputFiles::kLargestBuffer / 4 + 500;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string data = i % 7 == 0 ? "" : std::string(1, 'a' + i % 26);
    records += Record("1", "S", data);
    stream += data;
  }
  records += test::Head("1", "S", "2") + "wxyz\n\n" + Record("1", "S", "end");
  stream += "wxyzend";
  std::vector<Split> splits;
  for (test::Policy policy : test::kPolicies) {
    SCOPED_TRACE(test::PolicyName(policy));
    splits.push_back(SplitOf(records, false, 1, policy));
    EXPECT_EQ(splits.back().outputs.at(Out("_1_S")), HeaderLine("0") + stream);
    splits.push_back(SplitOf(records, false, 0, policy));
  }
  // Both policies: the same tag file and the same log.
  EXPECT_EQ(splits[1].outputs, splits[3].outputs);
  EXPECT_EQ(splits[0].log, splits[2].log);
  EXPECT_EQ(splits[0].log,
            (std::vector<std::string>{
                test::Numbered(msg::kRecordLonger,
                               static_cast<int>(count) + 1, 2),
                msg::kEndOfFileReached}));
}

TEST(BufferEdges, ARecordGivenBackShorterLeavesNothingOfItsFirstAppend) {
  // The length texts say 30 and 12 where 5 and 3 bytes follow: each record
  // is written as said, cut off again and written with its real length,
  // the second one the last of its output.
  const std::string records =
      Record("1", "S", "aaaa") + test::Head("1", "S", "30") + "bbbbb\n\n" +
      Record("2", "S", "two") + test::Head("1", "S", "12") + "ccc\n\n" +
      Record("2", "S", "end");
  for (test::Policy policy : test::kPolicies) {
    SCOPED_TRACE(test::PolicyName(policy));
    const Split streams = SplitOf(records, false, 1, policy);
    EXPECT_EQ(streams.outputs.at(Out("_1_S")), HeaderLine("0") + "aaaabbbbbccc");
    const Split tags = SplitOf(records, false, 0, policy);
    EXPECT_EQ(tags.outputs.at(Out("_1")),
              HeaderLine("0") + TagLine("S", "aaaa") + TagLine("S", "bbbbb") +
                  TagLine("S", "ccc"));
    EXPECT_EQ(tags.log, (std::vector<std::string>{
                            test::Numbered(msg::kRecordShorter, 2, 25),
                            test::Numbered(msg::kRecordShorter, 4, 9),
                            msg::kEndOfFileReached}));
  }
}

TEST(BufferEdges, HeadTextsTheOutputsWriteOtherwiseSplitAsTheLibrarySplits) {
  // Length texts with a leading zero or a sign (read byte by byte), a time
  // of bytes that are not two digits each: the tag file writes the texts as
  // read, the copy writes their values. The time's separators are not read:
  // both write ':' and '\n'. A tag with a zero byte is a shorter text.
  const std::string records =
      test::Head("1", "S", "007") + "abcdefg\n\n" +
      test::Head("1", "S", "0") + "\n\n" +
      test::Head("2", "R", "+3") + "abc\n\n" +
      test::Head("1", "S", "3", " 5", "x9") + "def\n\n" +
      "\xFE\xFF" "1S-3-05;07x" "jkl\n\n" +
      std::string("\xFE\xFF" "4\0S-3-05:07\n" "mno\n\n", 19) +
      Record("3", "R", "ghi", "59", "01");
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const bool scrambled = mode >= 2;
    const Split reopened =
        SplitOf(records, scrambled, mode, test::Policy::kReopening);
    const Split kept = SplitOf(records, scrambled, mode, test::Policy::kKeeping);
    EXPECT_EQ(kept.outputs, reopened.outputs);
    EXPECT_EQ(kept.log, reopened.log);
    if (mode == 0) {
      const std::string& tag_file = kept.outputs.at(Out("_1"));
      EXPECT_NE(tag_file.find("S-007-05:07\nabcdefg\n\n"), std::string::npos);
      EXPECT_NE(tag_file.find("S-3- 5:x9\ndef\n\n"), std::string::npos);
      EXPECT_NE(tag_file.find("S-3-05:07\njkl\n\n"), std::string::npos);
      EXPECT_NE(kept.outputs.at(Out("_4")).find("S-3-05:07\nmno\n\n"),
                std::string::npos);
    }
    if (mode >= 2) {
      // The copy's heads, with the values of the texts; every time 00:00
      // where the mode does not read it.
      const std::string& copy = kept.outputs.at(Out(""));
      const bool timed = mode == 2;
      struct Copied {
        const char* tag;
        const char* direction;
        const char* length;
        const char* minute;
        const char* second;
        const char* data;
      } copied[] = {
          {"1", "S", "7", "05", "07", "abcdefg"},
          {"2", "R", "3", "05", "07", "abc"},
          {"1", "S", "3", "05", "00", "def"},
          {"1", "S", "3", "05", "07", "jkl"},
          {"4", "S", "3", "05", "07", "mno"},
          {"3", "R", "3", "59", "01", "ghi"},
      };
      for (const Copied& c : copied) {
        const std::string head =
            test::Head(c.tag, c.direction, c.length, timed ? c.minute : "00",
                       timed ? c.second : "00");
        EXPECT_NE(copy.find(head + c.data), std::string::npos) << c.data;
      }
    }
  }
}

}  // namespace
