// Heap use of TrRecordData, counted through replaced global operators new
// and delete (only this program links this file): no allocation per record.
// Scrambled records larger than the writer's fixed buffer share one buffer,
// allocated by the first of them and released when the recording file
// closes. The recording side is the core linked into this program, called
// through its exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "format/record_format.h"
#include "support/test_support.h"
#include "trlog.h"

namespace {

long g_allocations = 0;
long g_releases = 0;
// Makes every nothrow allocation fail, as on a heap that is used up.
bool g_refuse_nothrow = false;

void* Allocate(std::size_t size) {
  ++g_allocations;
  return std::malloc(size != 0 ? size : 1);
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  ++g_releases;
  std::free(pointer);
}

}  // namespace

void* operator new(std::size_t size) {
  void* pointer = Allocate(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new[](std::size_t size) {
  void* pointer = Allocate(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_refuse_nothrow) return nullptr;
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_refuse_nothrow) return nullptr;
  return Allocate(size);
}
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}

namespace {

using trlog::kKeyByte;

// The heap calls made while body ran.
struct HeapUse {
  long allocations;
  long releases;
};

template <typename Body>
HeapUse Counting(Body body) {
  const long allocations = g_allocations;
  const long releases = g_releases;
  body();
  return HeapUse{g_allocations - allocations, g_releases - releases};
}

// Data of every byte value, the record marker and line feeds among them.
std::vector<char> DataOf(std::size_t size) {
  std::vector<char> data(size);
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  return data;
}

class AllocationTest : public ::testing::Test {
 protected:
  void SetUp() override { TrEndMonitor(0); }
  void TearDown() override { TrEndMonitor(0); }
};

// The counting is live: an allocation the compiler cannot remove is seen.
TEST_F(AllocationTest, TheReplacedOperatorsCount) {
  char* volatile kept = nullptr;
  const HeapUse use = Counting([&] {
    kept = new char[16];
    delete[] kept;
  });
  EXPECT_EQ(use.allocations, 1);
  EXPECT_EQ(use.releases, 1);
}

struct SizeCase {
  int flag;
  int length;
  long most;  // allocations allowed in all the recording's records
};

// A recording of many records, one call at a time: no allocation, or one in
// all for scrambled records beyond the fixed buffer, held while the file
// is open and released when it closes.
TEST_F(AllocationTest, NoneUnlessAScrambledRecordExceedsTheFixedBuffer) {
  const SizeCase cases[] = {
      // Unscrambled, any size; flag 5 does not scramble either.
      {0, 0, 0}, {0, 1, 0}, {0, 100, 0}, {0, 4096, 0}, {0, 4097, 0},
      {0, 65536, 0}, {0, 99999, 0}, {0, 1 << 20, 0}, {0, -5, 0},
      {5, 4097, 0}, {5, 99999, 0},
      // Scrambled, up to the fixed buffer and beyond it.
      {1, 0, 0}, {1, 1, 0}, {1, 100, 0}, {1, 4095, 0}, {1, 4096, 0},
      {1, -5, 0}, {1, 4097, 1}, {1, 65536, 1}, {1, 99999, 1},
      {1, 1 << 20, 1},
  };
  constexpr int kRecords = 20;
  for (const SizeCase& c : cases) {
    SCOPED_TRACE("flag " + std::to_string(c.flag) + " length " +
                 std::to_string(c.length));
    test::ScratchDirectory scratch;
    TrEndMonitor(0);
    ASSERT_EQ(TrSetMonitor(scratch.path().c_str(), 0, "heap", c.flag), 0);
    const std::vector<char> data = DataOf(c.length > 0 ? c.length : 0);
    HeapUse records{0, 0};
    for (int i = 0; i < kRecords; ++i) {
      const HeapUse use = Counting(
          [&] { TrRecordData("1", "S", data.data(), c.length); });
      // Only the first record may allocate.
      if (i > 0) EXPECT_EQ(use.allocations, 0) << "record " << i;
      records.allocations += use.allocations;
      records.releases += use.releases;
    }
    EXPECT_LE(records.allocations, c.most);
    EXPECT_EQ(records.releases, 0);
    const HeapUse end = Counting([] { TrEndMonitor(0); });
    EXPECT_EQ(end.releases, records.allocations);
  }
}

// Every way the recording file closes releases the shared buffer, and the
// next recording allocates its own.
TEST_F(AllocationTest, TheSharedBufferGoesWithTheFile) {
  test::ScratchDirectory scratch;
  const std::vector<char> data = DataOf(65536);
  const auto record = [&] {
    return Counting([&] { TrRecordData("1", "S", data.data(), 65536); });
  };
  struct Close {
    const char* name;
    void (*close)(const char* directory);
  };
  const Close closes[] = {
      {"TrEndMonitor", [](const char*) { TrEndMonitor(0); }},
      {"TrInitMonitor", [](const char*) { TrInitMonitor(0); }},
      {"TrSetMonitor", [](const char* directory) {
         TrSetMonitor(directory, 0, "heap", 0);
       }},
  };
  for (const Close& close : closes) {
    SCOPED_TRACE(close.name);
    TrEndMonitor(0);
    ASSERT_EQ(TrSetMonitor(scratch.path().c_str(), 0, "heap", 1), 0);
    EXPECT_EQ(record().allocations, 1);
    EXPECT_EQ(record().allocations, 0);
    const std::string directory = scratch.path();
    EXPECT_EQ(Counting([&] { close.close(directory.c_str()); }).releases, 1);
    TrEndMonitor(0);
  }

  // A buffer the heap refused is asked for again by the next record.
  ASSERT_EQ(TrSetMonitor(scratch.path().c_str(), 0, "heap", 1), 0);
  g_refuse_nothrow = true;
  EXPECT_EQ(record().allocations, 0);
  g_refuse_nothrow = false;
  EXPECT_EQ(record().allocations, 1);
  EXPECT_EQ(Counting([] { TrEndMonitor(0); }).releases, 1);
}

// The bytes of one scrambled record in the file, for data larger than the
// fixed buffer: head, data and trailer each XORed with the key byte, and
// the caller's bytes unchanged. Also when the allocation fails and the
// data goes through the fixed buffer in pieces.
TEST_F(AllocationTest, ALargeScrambledRecordIsScrambledWhole) {
  for (bool refuse : {false, true}) {
    for (int length : {4097, 3 * 4096 + 17, 99999}) {
      SCOPED_TRACE(std::string(refuse ? "allocation refused" : "allocated") +
                   ", length " + std::to_string(length));
      const std::vector<char> data = DataOf(static_cast<std::size_t>(length));
      std::vector<char> buffer = data;
      std::string header;
      std::string bytes;
      int result = 0;
      HeapUse use{};
      HeapUse end{};
      const test::UtcTime clock = test::WithSteadyClock([&] {
        test::ScratchDirectory scratch;
        TrEndMonitor(0);
        ASSERT_EQ(TrSetMonitor(scratch.path().c_str(), 0, "heap", 1), 0);
        header = test::ReadFile(scratch / "GR000000.trc");
        g_refuse_nothrow = refuse;
        use = Counting(
            [&] { result = TrRecordData("12", "R", buffer.data(), length); });
        g_refuse_nothrow = false;
        end = Counting([] { TrEndMonitor(0); });
        bytes = test::ReadFile(scratch / "GR000000.trc");
      });
      EXPECT_EQ(use.allocations, refuse ? 0 : 1);
      EXPECT_EQ(use.releases, 0);
      EXPECT_EQ(end.releases, use.allocations);
      EXPECT_EQ(buffer, data);

      char head[64];
      std::snprintf(head, sizeof head, "\xFE\xFF" "12R-%d-%02d:%02d\n", length,
                    clock.minute, clock.second);
      const std::string record =
          head + std::string(data.begin(), data.end()) + "\n\n";
      EXPECT_EQ(result, static_cast<int>(record.size()));
      ASSERT_EQ(bytes.size(), header.size() + record.size());
      EXPECT_EQ(bytes.substr(0, header.size()), header);
      // Compared whole, so that no piece of the data is left unscrambled.
      EXPECT_TRUE(bytes.substr(header.size()) == test::Xor(record, kKeyByte));
    }
  }
}

}  // namespace
