// The console checks: a device that is no console, such as the null
// device, is not taken for a terminal.
#include <cstdio>

#include <gtest/gtest.h>

#include "cli/console.h"

namespace {

TEST(Console, TheNullDeviceIsNoTerminal) {
#ifdef _WIN32
  const char* null_device = "NUL";
#else
  const char* null_device = "/dev/null";
#endif
  std::FILE* device = std::fopen(null_device, "w");
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(trc::IsTerminal(device));
  std::fclose(device);
}

}  // namespace
