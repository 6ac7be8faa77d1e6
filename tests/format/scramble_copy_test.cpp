// ScrambleCopy against a byte-by-byte XOR for every count around its wide
// steps, at every alignment of source and target, and in place; the bytes
// after count stay as they were.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "format/record_format.h"

namespace {

using trlog::kKeyByte;

std::string Pattern(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(i * 31 + seed * 7 + i / 256);
  }
  return bytes;
}

std::string XorEach(const std::string& bytes) {
  std::string out = bytes;
  for (char& c : out) c = static_cast<char>(c ^ kKeyByte);
  return out;
}

TEST(ScrambleCopy, EveryCountAndAlignment) {
  constexpr std::size_t kMost = 200;  // past three 64-byte steps
  constexpr std::size_t kGuard = 32;
  for (std::size_t in_offset = 0; in_offset < 16; ++in_offset) {
    for (std::size_t out_offset = 0; out_offset < 16; out_offset += 5) {
      for (std::size_t count = 0; count <= kMost; ++count) {
        const std::string source = Pattern(in_offset + count + kGuard, 1);
        const std::string before = Pattern(out_offset + count + kGuard, 2);
        std::string target = before;
        trlog::ScrambleCopy(&target[out_offset], &source[in_offset], count);
        const std::string expected =
            before.substr(0, out_offset) +
            XorEach(source.substr(in_offset, count)) +
            before.substr(out_offset + count);
        ASSERT_EQ(target, expected) << "count " << count << ", source at "
                                    << in_offset << ", target at "
                                    << out_offset;
      }
    }
  }
}

TEST(ScrambleCopy, InPlace) {
  for (std::size_t count : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 4097u}) {
    const std::string original = Pattern(count + 16, 3);
    std::string bytes = original;
    trlog::ScrambleCopy(&bytes[3], &bytes[3], count);
    EXPECT_EQ(bytes, original.substr(0, 3) +
                         XorEach(original.substr(3, count)) +
                         original.substr(3 + count))
        << "count " << count;
  }
}

}  // namespace
