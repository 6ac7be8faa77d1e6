// A record whose length text is wrong and whose real data runs far past
// it: the length recovery copies that data from the source to the output a
// piece at a time, with the bytes and messages of a rewrite held whole, in
// every split mode and through both output policies.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "files/messages.h"
#include "format/record_format.h"
#include "split/scan/source_reader.h"
#include "support/recording_fixtures.h"
#include "support/split_policies.h"
#include "support/test_support.h"

namespace {

namespace msg = trlog::messages;
using Log = std::vector<std::string>;
using Outputs = std::map<std::string, std::string>;  // name -> bytes

const std::string kRecordingName = "GR000000.trc";
const std::string kBase = "GR000000";
using test::kLogName;

// Data of length bytes that holds no record marker and differs from piece
// to piece, so a piece out of place or twice shows.
std::string Stretch(std::size_t length) {
  std::string data(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    data[i] = static_cast<char>((i * 7 + i / 4096) % 251);
  }
  return data;
}

struct LongCase {
  const char* name;
  std::size_t real;  // the real length of the damaged record's data
  bool last;         // no record after it: it runs to the end of the file
};

// A sound record, the damaged one (its length text says 5), and a sound
// one after it unless the damaged one is last. The scrambled recording is
// split in each mode; each output holds what a rewrite with the real
// length holds.
TEST(LongDamage, TheRealDataIsCopiedWholeInEveryMode) {
  const std::uint32_t piece = trlog::kPieceSize;
  const LongCase cases[] = {
      {"shorter than a piece", piece - 1, false},
      {"one piece", piece, false},
      {"a piece and a byte", piece + 1, false},
      {"megabytes", 3 * 1024 * 1024 + 5, false},
      {"megabytes to the end", 2 * 1024 * 1024 + 3, true},
  };
  const std::string header = test::HeaderLine("1");
  const std::string plain_header = test::HeaderLine("0");
  const std::string first = "first record\n";
  const std::string after = "after";
  for (const LongCase& c : cases) {
    const std::string data = Stretch(c.real);
    const std::string real_text = std::to_string(c.real);
    std::string records = test::Record("1", "S", first) +
                          test::Head("2", "R", "5") + data + "\n\n";
    if (!c.last) records += test::Record("1", "R", after);
    const std::string recording =
        header + test::Xor(records, trlog::kKeyByte);

    // A record that runs to the end of the file ends the scan.
    Log log = {
        test::Numbered(msg::kRecordLonger, 2, static_cast<int>(c.real - 5))};
    if (!c.last) log.push_back(msg::kEndOfFileReached);
    const std::string tail_tag = c.last ? "" : test::TagLine("R", after);
    const std::string tail_copy = c.last ? "" : test::Record("1", "R", after);
    const Outputs expected[] = {
        {{kBase + "_1.trc",
          header + test::TagLine("S", first) + tail_tag},
         {kBase + "_2.trc", header + test::TagLine("R", real_text, data)}},
        c.last ? Outputs{{kBase + "_1_S.trc", header + first},
                         {kBase + "_2_R.trc", header + data}}
               : Outputs{{kBase + "_1_S.trc", header + first},
                         {kBase + "_1_R.trc", header + after},
                         {kBase + "_2_R.trc", header + data}},
        {{kBase + ".trc", plain_header + test::Record("1", "S", first) +
                              test::Head("2", "R", real_text) + data +
                              "\n\n" + tail_copy}},
    };
    for (test::Policy policy : test::kPolicies) {
      for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(std::string(c.name) + " " + test::PolicyName(policy) +
                     " mode " + std::to_string(mode));
        test::ScratchDirectory scratch;
        const std::string path = scratch / kRecordingName;
        test::WriteFile(path, recording);
        EXPECT_EQ(test::SplitWith(policy, path, mode), 1);
        const Outputs outputs = test::OutputsIn(scratch.path());
        EXPECT_EQ(outputs.size(), expected[mode].size());
        for (const auto& output : expected[mode]) {
          auto found = outputs.find(output.first);
          ASSERT_NE(found, outputs.end()) << output.first;
          // Compared as a whole, but reported briefly when it differs.
          EXPECT_TRUE(found->second == output.second)
              << output.first << ": " << found->second.size() << " bytes, "
              << output.second.size() << " expected";
        }
        EXPECT_EQ(test::LogMessages(test::ReadFile(scratch / kLogName)), log);
      }
    }
  }
}

}  // namespace
