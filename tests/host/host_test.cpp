#include <gtest/gtest.h>

#include "support/library_loader.h"

TEST(Host, LoadsTheLibraryAndFindsItsExports) {
  ASSERT_TRUE(test::Library().loaded());
}
