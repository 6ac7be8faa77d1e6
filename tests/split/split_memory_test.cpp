// Heap held while a recording with a long damaged stretch is split or read
// back, counted through replaced global operators new and delete (only this
// program links this file): it stays far below the stretch's length,
// however long the stretch runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "format/record_format.h"
#include "read/recording_reader.h"
#include "split/output_files.h"
#include "split/split_entry.h"
#include "support/recording_fixtures.h"
#include "support/test_support.h"

namespace {

// Bytes held now and the most held since the last reset; each block
// carries its size in front of it.
std::size_t g_held = 0;
std::size_t g_peak = 0;
constexpr std::size_t kFront = 16;

void* Allocate(std::size_t size) {
  char* block = static_cast<char*>(std::malloc(size + kFront));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  g_held += size;
  if (g_held > g_peak) g_peak = g_held;
  return block + kFront;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kFront;
  g_held -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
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
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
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

// The most bytes held above what was held before body ran.
template <typename Body>
std::size_t PeakDuring(Body body) {
  const std::size_t before = g_held;
  g_peak = g_held;
  body();
  return g_peak - before;
}

constexpr std::size_t kStretch = 8 * 1024 * 1024;
// What the split and the readers may hold, whatever the stretch: buffers
// of fixed size, the largest sound record, and the tool's output buffers.
constexpr std::size_t kBound = 2 * 1024 * 1024;

// A scrambled recording: a sound record, one whose length text says 5
// while kStretch bytes follow, and a sound one.
class LongStretch : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string records =
        test::Record("1", "S", "before") + test::Head("1", "R", "5") +
        std::string(kStretch, 'x') + "\n\n" + test::Record("1", "S", "after");
    path_ = scratch_ / "GR000000.trc";
    test::WriteFile(path_, test::HeaderLine("1") +
                               test::Xor(records, trlog::kKeyByte));
  }

  int Split(int mode, trlog::OutputFiles* files) {
    std::vector<char> buffer(path_.begin(), path_.end());
    buffer.push_back('\0');
    return trlog::SplitFile(buffer.data(), mode, files, nullptr);
  }

  test::ScratchDirectory scratch_;
  std::string path_;
};

TEST_F(LongStretch, TheSplitHoldsNoStretchWhole) {
  for (int mode : {0, 1, 2}) {
    for (bool keeping : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(mode) +
                   (keeping ? " keeping" : " reopening"));
      test::RemoveTree(scratch_ / "GR000000");
      int result = 0;
      const std::size_t peak = PeakDuring([&] {
        if (keeping) {
          trlog::KeepingOutputFiles files;
          result = Split(mode, &files);
        } else {
          trlog::ReopeningOutputFiles files;
          result = Split(mode, &files);
        }
      });
      EXPECT_EQ(result, 1);
      EXPECT_LT(peak, kBound);
      // The stretch did reach its output.
      const std::string name =
          mode == 0 ? "GR000000_1.trc"
                    : mode == 1 ? "GR000000_1_R.trc" : "GR000000.trc";
      const std::string output =
          test::ReadFile(test::Join(scratch_ / "GR000000", name));
      EXPECT_GT(output.size(), kStretch);
    }
  }
}

// The tool's reader hands the stretch on in pieces; what the handler does
// with them is its own affair, and here it only counts them.
class CountingHandler : public trc::EntryHandler {
 public:
  bool HandleEntry(const trc::RecordEntry& entry) override {
    return entry.ForEachPiece([this](const char*, std::size_t count) {
      bytes += count;
      return true;
    });
  }
  std::size_t bytes = 0;
};

TEST_F(LongStretch, TheToolsReaderHoldsNoStretchWhole) {
  for (bool keep_data : {true, false}) {
    SCOPED_TRACE(keep_data ? "keeping data" : "without data");
    CountingHandler handler;
    trc::ScanSummary summary;
    const std::size_t peak = PeakDuring([&] {
      trc::Recording recording;
      ASSERT_EQ(recording.Open(path_), trc::OpenResult::kOpened);
      trc::ScanOptions options;
      options.keep_data = keep_data;
      summary = recording.Scan(recording.records_start(), options, &handler);
    });
    EXPECT_LT(peak, kBound);
    EXPECT_TRUE(summary.damaged);
    EXPECT_EQ(handler.bytes, keep_data ? 6 + kStretch + 5 : 0u);
  }
}

}  // namespace
