// The names of recording files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recording/file_names.h"
#include "support/test_support.h"

namespace {

using trlog::kPathBufferSize;

TEST(RecordingFileName, NumberAndPartAsThreeDigitsAfterTheSeparator) {
  struct Case {
    int number, part;
    const char* name;
  };
  const Case cases[] = {
      {7, 2, "GR007002.trc"},
      {0, 0, "GR000000.trc"},
      {999, 3, "GR999003.trc"},
      {12, 1, "GR012001.trc"},
  };
  const std::string directory = test::Join("rec", "dir");
  for (const Case& c : cases) {
    char buffer[kPathBufferSize];
    ASSERT_TRUE(trlog::FormatRecordingFileName(buffer, directory.c_str(),
                                               c.number, c.part));
    EXPECT_EQ(std::string(buffer), test::Join(directory, c.name));
  }
}

TEST(RecordingFileName, DirectoryOf246BytesFitsAndOneMoreDoesNot) {
  char buffer[kPathBufferSize];
  const std::string fits(246, 'd');
  ASSERT_TRUE(trlog::FormatRecordingFileName(buffer, fits.c_str(), 7, 2));
  EXPECT_EQ(std::string(buffer), test::Join(fits, "GR007002.trc"));
  EXPECT_EQ(std::strlen(buffer), 259u);

  for (std::size_t length : {247u, 259u, 400u}) {
    const std::string too_long(length, 'd');
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(
        trlog::FormatRecordingFileName(buffer, too_long.c_str(), 7, 2))
        << length;
    EXPECT_EQ(buffer[0], '\0') << "a cut name must not be left behind";
  }
}

}  // namespace
