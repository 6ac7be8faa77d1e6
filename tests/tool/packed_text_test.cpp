// The HTML page's packed text: packed on a thread of its own, the text
// comes out byte for byte as packed in the caller's, however it is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/output_target.h"
#include "export/packed_text.h"

namespace {

// What PackedText writes for the pieces, in the caller's thread or not.
std::string Packed(const std::vector<std::string>& pieces, bool background) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return "no temporary file";
  {
    trc::BlockWriter writer(file);
    trc::PackedText packed(&writer, background);
    for (const std::string& piece : pieces) {
      if (!packed.Write(piece)) return "a write failed";
    }
    if (!packed.Finish() || !writer.Flush()) return "the end failed";
  }
  std::string text;
  std::rewind(file);
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
    text.append(block, got);
  }
  std::fclose(file);
  return text;
}

TEST(PackedText, PacksTheSameOnItsOwnThread) {
  std::string varied;
  for (int i = 0; i < 200000; ++i) varied += "line " + std::to_string(i * 7919 % 10007) + "\r\n";
  const std::vector<std::vector<std::string>> cases = {
      {},                                            // nothing at all
      {"a"},                                         // one carried byte
      {"", "ab", ""},                                // empty writes
      std::vector<std::string>(100000, "line of text\n"),  // many small
      {varied},                                      // one write past a batch
      {varied.substr(0, 262143), "x", varied.substr(262144)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string alone = Packed(cases[i], false);
    EXPECT_EQ(Packed(cases[i], true), alone) << "case " << i;
  }
}

}  // namespace
