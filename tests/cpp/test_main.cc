/*
 * Runs every test, but exits with 1 if Arrow runtime setup fails.
 */
#include <gtest/gtest.h>

#include "core/base/arrow_runtime.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!quivel::init_arrow_runtime().ok()) return 1;
  return RUN_ALL_TESTS();
}
