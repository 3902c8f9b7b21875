// How many devices may be in progress at once under a limit of open files.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fleet/open_files.h"

namespace {

TEST(OpenFiles, FewerAtOnceOnlyWhenTheLimitLeavesNoRoom) {
  const std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::size_t jobs;
    std::uint64_t limit;
    std::size_t in_use;
    std::size_t allowed;
  } cases[] = {
      {32, 1024, 5, 32},
      {32, none, 5, 32},
      {1000, 1024, 5, 1000},
      {2000, 1024, 5, 1024 - 5 - fleet::SPARE_DESCRIPTORS},
      {60, 40, 4, 40 - 4 - fleet::SPARE_DESCRIPTORS},
      {60, 40, 40, 1},  // no room at all: one still tries, and says why it fails
      {60, 5, 4, 1},
      {0, 1024, 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jobs << " jobs, limit " << c.limit << ", " << c.in_use << " in use");
    EXPECT_EQ(fleet::jobs_within_limit(c.jobs, c.limit, c.in_use), c.allowed);
  }
}

}  // namespace
