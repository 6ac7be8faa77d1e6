// Allocations that fail one at a time: for k = 1, 2, ... the k-th
// allocation of a whole split (every mode, both output policies) or of a
// whole recording session fails, until a run makes fewer than k and so
// passes with none failed. malloc, calloc, realloc and every form of
// operator new of this program are replaced (only this program links this
// file), so an allocation that bypasses the platform's allocator fails as
// well. Every run must return normally, with the sound run's result, and
// leave only outputs that are prefixes of the sound run's.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "faults/fault_fixtures.h"
#include "files/messages.h"
#include "format/record_format.h"
#include "platform/platform.h"
#include "split/output_files.h"
#include "split/split_entry.h"
#include "support/recording_fixtures.h"
#include "support/test_support.h"
#include "trlog.h"

// ---- The failing allocator -------------------------------------------------

// The allocator runs before a sanitizer's runtime has set itself up (its
// set-up allocates), so it is not instrumented.
#define TRLOG_UNINSTRUMENTED \
  __attribute__((no_sanitize("address", "undefined")))

namespace {

// While armed, the allocations are counted from 1 and the one numbered
// g_failing fails.
bool g_armed = false;
long g_count = 0;
long g_failing = 0;

TRLOG_UNINSTRUMENTED bool Refused() {
  return g_armed && ++g_count == g_failing;
}

// The allocator beneath this program's: the C library's own.
using MallocCall = void* (*)(std::size_t);
using CallocCall = void* (*)(std::size_t, std::size_t);
using ReallocCall = void* (*)(void*, std::size_t);
using FreeCall = void (*)(void*);
MallocCall g_malloc = nullptr;
CallocCall g_calloc = nullptr;
ReallocCall g_realloc = nullptr;
FreeCall g_free = nullptr;

// What is asked for while the calls beneath are looked up comes from here,
// and is never given back.
alignas(16) char g_early[8192];
std::size_t g_early_used = 0;
bool g_resolving = false;

TRLOG_UNINSTRUMENTED bool IsEarly(const void* block) {
  return block >= g_early && block < g_early + sizeof g_early;
}

TRLOG_UNINSTRUMENTED void* EarlyAllocate(std::size_t size) {
  size = (size + 15) & ~static_cast<std::size_t>(15);
  if (g_early_used + size > sizeof g_early) std::abort();
  void* block = g_early + g_early_used;
  g_early_used += size;
  return block;
}

template <typename Call>
TRLOG_UNINSTRUMENTED Call Beneath(const char* name) {
#ifdef _WIN32
  return reinterpret_cast<Call>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("msvcrt.dll"), name)));
#else
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
#endif
}

// False while the lookup itself allocates.
TRLOG_UNINSTRUMENTED bool Resolved() {
  if (g_free != nullptr) return true;
  if (g_resolving) return false;
  g_resolving = true;
  g_malloc = Beneath<MallocCall>("malloc");
  g_calloc = Beneath<CallocCall>("calloc");
  g_realloc = Beneath<ReallocCall>("realloc");
  g_free = Beneath<FreeCall>("free");
  g_resolving = false;
  if (g_malloc == nullptr || g_calloc == nullptr || g_realloc == nullptr ||
      g_free == nullptr) {
    std::abort();
  }
  return true;
}

}  // namespace

#ifdef __GLIBC__
#define TRLOG_C_NOEXCEPT noexcept
#else
#define TRLOG_C_NOEXCEPT
#endif

extern "C" TRLOG_UNINSTRUMENTED void* malloc(std::size_t size)
    TRLOG_C_NOEXCEPT {
  if (!Resolved()) return EarlyAllocate(size);
  if (Refused()) return nullptr;
  return g_malloc(size);
}

extern "C" TRLOG_UNINSTRUMENTED void* calloc(std::size_t count,
                                           std::size_t size)
    TRLOG_C_NOEXCEPT {
  if (!Resolved()) {
    if (size != 0 && count > sizeof g_early / size) return nullptr;
    return EarlyAllocate(count * size);  // the early bytes start as zeros
  }
  if (Refused()) return nullptr;
  return g_calloc(count, size);
}

extern "C" TRLOG_UNINSTRUMENTED void* realloc(void* block, std::size_t size)
    TRLOG_C_NOEXCEPT {
  if (!Resolved()) {
    void* moved = EarlyAllocate(size);
    if (block != nullptr) {
      const std::size_t left = static_cast<std::size_t>(
          g_early + sizeof g_early - static_cast<char*>(block));
      std::memcpy(moved, block, size < left ? size : left);
    }
    return moved;
  }
  if (IsEarly(block)) {
    void* moved = malloc(size);
    if (moved != nullptr) {
      const std::size_t left = static_cast<std::size_t>(
          g_early + sizeof g_early - static_cast<char*>(block));
      std::memcpy(moved, block, size < left ? size : left);
    }
    return moved;
  }
  if (Refused()) return nullptr;
  return g_realloc(block, size);
}

extern "C" TRLOG_UNINSTRUMENTED void free(void* block) TRLOG_C_NOEXCEPT {
  if (block == nullptr || IsEarly(block)) return;
  if (Resolved()) g_free(block);
}

namespace {

void* Allocate(std::size_t size) { return malloc(size != 0 ? size : 1); }

// Aligned blocks keep the block they lie in just before them.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  const std::size_t align = static_cast<std::size_t>(alignment);
  char* block = static_cast<char*>(malloc(size + align + sizeof(void*)));
  if (block == nullptr) return nullptr;
  const std::size_t at =
      (reinterpret_cast<std::size_t>(block) + sizeof(void*) + align - 1) &
      ~(align - 1);
  void** aligned = reinterpret_cast<void**>(at);
  aligned[-1] = block;
  return aligned;
}

void ReleaseAligned(void* pointer) {
  if (pointer != nullptr) free(static_cast<void**>(pointer)[-1]);
}

void* OrThrow(void* pointer) {
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

}  // namespace

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void operator delete(void* pointer) noexcept { free(pointer); }
void operator delete[](void* pointer) noexcept { free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
  ReleaseAligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
  ReleaseAligned(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
  ReleaseAligned(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
  ReleaseAligned(pointer);
}
void operator delete(void* pointer, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  ReleaseAligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  ReleaseAligned(pointer);
}

// ---- The runs --------------------------------------------------------------

namespace {

namespace platform = trlog::platform;
namespace msg = trlog::messages;
using namespace faults;

// The run going on, named for a library that ends the program instead of
// returning.
char g_run[256] = "no run";

void SayWhichRun() {
  std::fprintf(stderr, "the program ended during %s\n", g_run);
  std::abort();
}

// Runs body with the failing-th allocation refused; returns how many
// allocations it made, and whether an exception left it.
template <typename Body>
long RunFailing(long failing, bool* escaped, Body body) {
  *escaped = false;
  const std::terminate_handler previous = std::set_terminate(SayWhichRun);
  g_count = 0;
  g_failing = failing;
  g_armed = true;
  try {
    body();
  } catch (...) {
    *escaped = true;
  }
  g_armed = false;
  std::set_terminate(previous);
  return g_count;
}

// The counting is live: an allocation of every kind is seen and the one
// asked for fails.
TEST(AllocationFailureTest, TheReplacedAllocatorFailsTheOneAskedFor) {
  bool escaped = false;
  void* blocks[4] = {};
  const long made = RunFailing(3, &escaped, [&] {
    blocks[0] = std::malloc(8);
    blocks[1] = new (std::nothrow) char[8];
    blocks[2] = platform::Allocate(8);
    blocks[3] = std::calloc(2, 4);
  });
  EXPECT_FALSE(escaped);
  EXPECT_EQ(made, 4);
  EXPECT_NE(blocks[0], nullptr);
  EXPECT_NE(blocks[1], nullptr);
  EXPECT_EQ(blocks[2], nullptr);
  EXPECT_NE(blocks[3], nullptr);
  std::free(blocks[0]);
  delete[] static_cast<char*>(blocks[1]);
  std::free(blocks[3]);
  // The exception thrown is itself an allocation, counted after the one
  // that failed.
  EXPECT_GE(RunFailing(1, &escaped, [] {
              int* volatile kept = new int(1);
              delete kept;
            }),
            1);
  EXPECT_TRUE(escaped);
}

// A clock that always says the same, so that two runs write the same bytes.
platform::CalendarTime FixedTime() { return {2024, 2, 29, 4, 5, 7}; }

platform::Calls FixedClockCalls() {
  platform::Calls calls = platform::kSystemCalls;
  calls.current_utc_time = FixedTime;
  return calls;
}
const platform::Calls kFixedClock = FixedClockCalls();

// A scrambled recording that makes every mode write: two tags, both
// directions, data longer than a piece, a record whose declared length is
// too long and one with an empty length field, both repaired.
std::string RecordingToSplit() {
  std::string data(20000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>(i * 7 + i / 251);
  }
  std::string body = test::Record("1", "S", "ls -l\n") +
                     test::Record("2", "R", "hello\nworld\n") +
                     test::Record("1", "R", data) +
                     test::Head("2", "S", "10") + "abcdef\n\n" +
                     "\xFE\xFF" "1S--3-05:07\nabc\n\n" +
                     test::Record("3", "S", "exit\n");
  trlog::ScrambleBuffer(&body[0], static_cast<std::int32_t>(body.size()));
  return test::HeaderLine("1") + body;
}

enum class Policy { kReopening, kKeeping };

// The whole split of path through the policy; TrSplitFile itself for the
// reopening one.
int Split(Policy policy, char* path, int mode) {
  if (policy == Policy::kReopening) return TrSplitFile(path, mode);
  trlog::KeepingOutputFiles files;
  return trlog::SplitFile(path, mode, &files, nullptr);
}

struct SplitLeft {
  int result;
  Files outputs;
  Log log;
};

// Splits a fresh copy of recording with the failing-th allocation refused.
SplitLeft SplitFailing(const std::string& recording, Policy policy, int mode,
                       long failing, long* made, bool* escaped) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  test::WriteFile(path, recording);
  test::WritableText source(path);
  SplitLeft left{-1, {}, {}};
  const platform::Calls* previous = platform::ReplaceCalls(&kFixedClock);
  *made = RunFailing(failing, escaped, [&] {
    left.result = Split(policy, source.get(), mode);
  });
  platform::ReplaceCalls(previous);
  left.outputs = test::ReadDirectoryFiles(test::Join(scratch.path(), kBase));
  left.log = LogIn(scratch.path());
  return left;
}

// The log of a run: the sound one's, or a beginning of it that the read
// failure's message ends.
bool IsSoundOrCutByTheReadFailure(const Log& log, const Log& sound) {
  if (log == sound) return true;
  if (log.empty() || log.back() != msg::kRecoveryReadFailed ||
      log.size() > sound.size()) {
    return false;
  }
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i] != sound[i]) return false;
  }
  return true;
}

constexpr long kMostAllocations = 100000;

TEST(AllocationFailureTest, EachAllocationOfASplitFailsInTurn) {
  const std::string recording = RecordingToSplit();
  for (Policy policy : {Policy::kReopening, Policy::kKeeping}) {
    for (int mode : kModes) {
      const std::string name =
          std::string(policy == Policy::kReopening ? "reopening" : "keeping") +
          " split, mode " + std::to_string(mode);
      SCOPED_TRACE(name);
      long made = 0;
      bool escaped = false;
      const SplitLeft sound =
          SplitFailing(recording, policy, mode, 0, &made, &escaped);
      ASSERT_FALSE(escaped);
      ASSERT_EQ(sound.result, 1);
      ASSERT_FALSE(sound.outputs.empty());
      for (long failing = 1; failing <= kMostAllocations; ++failing) {
        std::snprintf(g_run, sizeof g_run, "the %s with allocation %ld failing",
                      name.c_str(), failing);
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        const SplitLeft left =
            SplitFailing(recording, policy, mode, failing, &made, &escaped);
        if (escaped) {
          ADD_FAILURE() << "an exception left the split";
          break;
        }
        EXPECT_EQ(left.result, sound.result);
        for (const auto& output : left.outputs) {
          const auto found = sound.outputs.find(output.first);
          EXPECT_TRUE(found != sound.outputs.end() &&
                      found->second.compare(0, output.second.size(),
                                            output.second) == 0)
              << output.first << " is no beginning of the sound output";
        }
        EXPECT_TRUE(IsSoundOrCutByTheReadFailure(left.log, sound.log))
            << ::testing::PrintToString(left.log);
        if (made < failing) {
          // No allocation failed: the run is the sound one.
          EXPECT_EQ(left.outputs, sound.outputs);
          EXPECT_EQ(left.log, sound.log);
          break;
        }
        ASSERT_LT(failing, kMostAllocations) << "the split never ends";
      }
    }
  }
}

// What a recording session leaves: its results and the file.
struct SessionLeft {
  std::vector<int> results;
  std::string file;
};

SessionLeft RecordFailing(int flag, long failing, long* made, bool* escaped) {
  test::ScratchDirectory scratch;
  const std::string directory = scratch.path();
  // Data past the fixed scramble buffer, and past one record's most.
  std::string large(150000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i] = static_cast<char>(i * 13 + i / 241);
  }
  std::vector<int> results(2 + kChunkCount + 3, -1);
  TrEndMonitor(0);
  const platform::Calls* previous = platform::ReplaceCalls(&kFixedClock);
  *made = RunFailing(failing, escaped, [&] {
    std::size_t at = 0;
    results[at++] = TrSetMonitor(directory.c_str(), 0, "heap", flag);
    for (const Chunk& chunk : kChunks) {
      results[at++] = TrRecordData(chunk.tag, chunk.direction,
                                   chunk.data.data(),
                                   static_cast<int>(chunk.data.size()));
    }
    results[at++] = TrRecordData("1", "R", large.data(), 5000);
    results[at++] = TrRecordData("2", "R", large.data(), 150000);
    results[at++] = TrRecordData("1", "S", "ok", 2);
    results[at++] = TrEndMonitor(0);
  });
  platform::ReplaceCalls(previous);
  TrEndMonitor(0);
  return SessionLeft{results, test::ReadFile(scratch / kRecordingName)};
}

// A record whose scramble buffer cannot be had is scrambled in pieces: each
// run writes the sound run's bytes and gives its results.
TEST(AllocationFailureTest, EachAllocationOfARecordingSessionFailsInTurn) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    long made = 0;
    bool escaped = false;
    const SessionLeft sound = RecordFailing(flag, 0, &made, &escaped);
    ASSERT_FALSE(escaped);
    ASSERT_EQ(sound.results[0], 0);
    ASSERT_FALSE(sound.file.empty());
    for (long failing = 1; failing <= kMostAllocations; ++failing) {
      std::snprintf(g_run, sizeof g_run,
                    "the recording session of flag %d with allocation %ld "
                    "failing",
                    flag, failing);
      SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
      const SessionLeft left = RecordFailing(flag, failing, &made, &escaped);
      if (escaped) {
        ADD_FAILURE() << "an exception left the recording session";
        break;
      }
      EXPECT_EQ(left.results, sound.results);
      EXPECT_TRUE(left.file == sound.file)
          << "the recording differs from the sound one";
      if (made < failing) break;
      ASSERT_LT(failing, kMostAllocations) << "the session never ends";
    }
  }
}

}  // namespace
