#include "support/fault_calls.h"

#include <map>
#include <memory>

namespace test {
namespace {

namespace platform = trlog::platform;
const platform::Calls& kSystem = platform::kSystemCalls;

struct Active {
  Faults faults;
  int writes = 0;
  int allocations = 0;
  int opens = 0;
  bool disk_full = false;
  // Files opened within the scope that the write faults apply to.
  std::map<platform::FileHandle, bool> faulted;
};
std::unique_ptr<Active> g_active;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

platform::FileHandle FaultOpenFile(const char* path,
                                   const platform::OpenOptions& options,
                                   platform::OpenError* error,
                                   bool* created) {
  ++g_active->opens;
  const Faults& faults = g_active->faults;
  if (!faults.failing_open.empty() && EndsWith(path, faults.failing_open)) {
    if (error) *error = faults.open_error;
    if (created) *created = false;
    return platform::kNoFile;
  }
  const platform::FileHandle file =
      kSystem.open_file(path, options, error, created);
  if (file != platform::kNoFile) {
    g_active->faulted[file] = EndsWith(path, faults.write_path);
  }
  return file;
}

void FaultCloseFile(platform::FileHandle file) {
  g_active->faulted.erase(file);
  kSystem.close_file(file);
}

// What a write of count bytes meets: how many of them it puts down, and
// whether it then fails.
struct WriteFault {
  std::uint32_t allowed;
  bool fails;
};

// at: where the write lands, -1 for the handle's position.
WriteFault FaultOf(platform::FileHandle file, std::uint32_t count,
                   std::int64_t at = -1) {
  auto found = g_active->faulted.find(file);
  if (found == g_active->faulted.end() || !found->second) {
    return WriteFault{count, false};
  }
  const Faults& faults = g_active->faults;
  const int number = ++g_active->writes;
  WriteFault fault{count, false};
  if (g_active->disk_full) fault = WriteFault{0, true};
  if (number == faults.failing_write) {
    if (faults.bytes_before_failing < fault.allowed) {
      fault.allowed = faults.bytes_before_failing;
    }
    fault.fails = true;
    if (faults.later_writes_fail) g_active->disk_full = true;
  }
  if (faults.file_size_limit >= 0) {
    // Where the write lands; an append has moved to the end.
    std::int64_t position = at;
    if (at < 0) {
      kSystem.seek_file(file, 0, platform::SeekFrom::Current, &position);
    }
    const std::int64_t room = faults.file_size_limit - position;
    if (room < static_cast<std::int64_t>(fault.allowed)) {
      fault = WriteFault{room > 0 ? static_cast<std::uint32_t>(room) : 0u,
                         true};
    }
  }
  return fault;
}

bool FaultWriteFile(platform::FileHandle file, const void* buffer,
                    std::uint32_t count) {
  const WriteFault fault = FaultOf(file, count);
  if (!fault.fails) return kSystem.write_file(file, buffer, count);
  if (fault.allowed > 0) kSystem.write_file(file, buffer, fault.allowed);
  return false;
}

bool FaultWriteFileAt(platform::FileHandle file, std::int64_t offset,
                      const void* buffer, std::uint32_t count) {
  const WriteFault fault = FaultOf(file, count, offset);
  if (!fault.fails) return kSystem.write_file_at(file, offset, buffer, count);
  if (fault.allowed > 0) {
    kSystem.write_file_at(file, offset, buffer, fault.allowed);
  }
  return false;
}

void* FaultAllocate(std::size_t size) {
  if (++g_active->allocations == g_active->faults.failing_allocation) {
    return nullptr;
  }
  return kSystem.allocate(size);
}

platform::CalendarTime FaultCurrentUtcTime() {
  if (g_active->faults.clock) return g_active->faults.clock();
  return kSystem.current_utc_time();
}

platform::Calls FaultCalls() {
  platform::Calls calls = kSystem;
  calls.open_file = FaultOpenFile;
  calls.close_file = FaultCloseFile;
  calls.write_file = FaultWriteFile;
  calls.write_file_at = FaultWriteFileAt;
  calls.allocate = FaultAllocate;
  calls.current_utc_time = FaultCurrentUtcTime;
  return calls;
}
const platform::Calls kFaultCalls = FaultCalls();

}  // namespace

FaultScope::FaultScope(const Faults& faults) {
  g_active.reset(new Active);
  g_active->faults = faults;
  previous_ = platform::ReplaceCalls(&kFaultCalls);
}

FaultScope::~FaultScope() {
  platform::ReplaceCalls(previous_);
  g_active.reset();
}

int FaultScope::writes() const { return g_active->writes; }
int FaultScope::allocations() const { return g_active->allocations; }
int FaultScope::opens() const { return g_active->opens; }

}  // namespace test
