// One attempt that ends before any byte is sent: it says why, and whether
// another try may help.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "cli/device_upgrade.h"
#include "tests/support/wait.h"

namespace {

TEST(DeviceUpgrade, ASocketThatCannotBeHadIsSaidSoAndIsWorthAnotherTry) {
  if (const std::string why = test_support::why_descriptors_cannot_run_out(); !why.empty()) GTEST_SKIP() << why;
  cli::UpgradeSettings settings;
  cli::DeviceUpgrade attempt("127.0.5.1", settings, nullptr, 0);
  // No descriptor left: the attempt's socket is the first thing to fail. A new
  // descriptor is always the lowest free one, so the limit goes just below it.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  const cli::AttemptOutcome outcome = attempt.run();
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(outcome.result, cli::DeviceOutcome::Result::error);
  EXPECT_EQ(outcome.detail, "cannot open a socket: Too many open files");
  EXPECT_TRUE(outcome.worth_retrying);
  EXPECT_FALSE(outcome.interrupted);
}

TEST(DeviceUpgrade, AnInterruptBeforeTheStartCallsTheConnectOff) {
  cli::UpgradeSettings settings;
  cli::DeviceUpgrade attempt("127.0.5.1", settings, nullptr, 0);
  attempt.interrupt();
  const cli::AttemptOutcome outcome = attempt.run();
  EXPECT_EQ(outcome.detail, "interrupted while connecting; nothing was sent");
  EXPECT_TRUE(outcome.interrupted);
  EXPECT_FALSE(outcome.worth_retrying);
}

}  // namespace
