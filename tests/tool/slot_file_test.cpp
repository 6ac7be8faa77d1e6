// The HTML export's slot file, whose blocks are held in memory and written
// back: what is read is what was put, wherever the file is touched, as a
// plain copy in memory tells it, past the blocks it can hold too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/slot_file.h"

namespace {

struct Access {
  bool put;
  std::int64_t offset;
  std::size_t count;
};

TEST(SlotFile, ReadsWhatWasPutAndNothingPastTheEnd) {
  // Slots that straddle blocks, holes read as zeros, places far apart that
  // take each other's place in memory (2 MiB is a multiple of what is
  // held), and reads past the end.
  const std::int64_t far = 2 * 1024 * 1024;
  const std::vector<Access> accesses = {
      {false, 0, 1},           {true, 4090, 12},       {false, 4090, 12},
      {false, 4095, 2},        {false, 0, 4102},       {false, 4100, 3},
      {true, far + 4090, 12},  {false, 4090, 12},      {true, 100, 48},
      {false, far + 4090, 12}, {true, 3 * far, 5000},  {false, 0, 200},
      {false, 3 * far + 4999, 1}, {false, 3 * far + 5000, 1},
      {true, 3 * far - 10, 20}, {false, 3 * far - 20, 5100},
      {false, far, 8000},      {false, 3 * far + 4990, 11}};
  trc::SlotFile file;
  std::string error;
  ASSERT_TRUE(file.Create("slots", &error)) << error;
  std::vector<unsigned char> model;
  int stamp = 0;
  for (std::size_t i = 0; i < accesses.size(); ++i) {
    const Access& access = accesses[i];
    const std::size_t end = static_cast<std::size_t>(access.offset) + access.count;
    std::vector<unsigned char> bytes(access.count);
    if (access.put) {
      for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(++stamp % 251 + 1);
      ASSERT_TRUE(file.Put(access.offset, bytes.data(), bytes.size())) << i;
      if (model.size() < end) model.resize(end, 0);
      std::copy(bytes.begin(), bytes.end(), model.begin() + access.offset);
    } else {
      const bool read = file.Get(access.offset, bytes.data(), bytes.size());
      ASSERT_EQ(read, end <= model.size()) << i;
      if (read) {
        EXPECT_EQ(bytes, std::vector<unsigned char>(
                             model.begin() + access.offset, model.begin() + end))
            << i;
      }
    }
  }
  ASSERT_TRUE(file.Flush());
  // After a flush, every byte again, from memory or the file.
  std::vector<unsigned char> whole(model.size());
  ASSERT_TRUE(file.Get(0, whole.data(), whole.size()));
  EXPECT_EQ(whole, model);
}

}  // namespace
