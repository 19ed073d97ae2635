/*
 * Checks that a Deferred calls its callable only when run() is called on it as an rvalue, and that
 * by-value captures outlive the scope that built it. A second run throws InternalFault without
 * calling the callable again.
 */
#include "core/base/deferred.h"

#include <gtest/gtest.h>

#include <string>

namespace quivel {
namespace {

TEST(Deferred, RunsOnlyWhenDrivenAndOwnsItsCaptures) {
  int runs = 0;
  Deferred<std::string> pending = [&] {
    std::string argument = "owned";  // dies before the result is run
    return Deferred<std::string>([&runs, copy = argument]() -> Result<std::string> {
      ++runs;
      return copy;
    });
  }();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(std::move(pending).run().value(), "owned");
  EXPECT_EQ(runs, 1);
  EXPECT_THROW((void)std::move(pending).run(), InternalFault);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace quivel
