// Faults put under the platform layer of the core linked into a test
// program: a write that fails or stops part-way, files that stop growing at
// a size, an allocation or an open that fails, a clock that says what the
// test wants. Calls that meet no fault go to the system's own.
#ifndef TRLOG_TESTS_FAULT_CALLS_H
#define TRLOG_TESTS_FAULT_CALLS_H

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace test {

struct Faults {
  // Writes (appends included) to the files named by write_path, counted
  // from 1 as the scope begins: this one fails (0: none) after writing
  // bytes_before_failing of its bytes, and with later_writes_fail every
  // write after it fails too, as on a full disk. An append is one write
  // through this table: the platform's append cuts off what it left.
  int failing_write = 0;
  std::uint32_t bytes_before_failing = 0;
  bool later_writes_fail = false;

  // Files named by write_path stop growing at this size (-1: no limit): a
  // write that crosses it writes up to it and fails, as under a file size
  // limit.
  std::int64_t file_size_limit = -1;

  // The files the write faults apply to: those opened within the scope
  // whose path ends with this text (empty: every file).
  std::string write_path;

  // This allocation, counted from 1, fails (0: none).
  int failing_allocation = 0;

  // Opens of a path ending with this text fail (empty: none) with this
  // error; Other is what a sharing violation gives.
  std::string failing_open;
  trlog::platform::OpenError open_error = trlog::platform::OpenError::Other;

  // When set, the clock the core reads.
  std::function<trlog::platform::CalendarTime()> clock;
};

// Puts faults under the platform layer while it lives; one at a time.
class FaultScope {
 public:
  explicit FaultScope(const Faults& faults);
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;

  // The calls counted so far: writes to the files named by write_path,
  // allocations, and opens of every file.
  int writes() const;
  int allocations() const;
  int opens() const;

 private:
  const trlog::platform::Calls* previous_;
};

}  // namespace test

#endif  // TRLOG_TESTS_FAULT_CALLS_H
