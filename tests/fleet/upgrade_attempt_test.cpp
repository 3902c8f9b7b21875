// One attempt at one device, against devices played by the test: how each way
// of ending is told apart, and that only an attempt that ended before the
// whole image was out is worth another.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <variant>

#include "fleet/upgrade_attempt.h"
#include "tests/support/fake_device.h"
#include "tests/support/image_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_network.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using fleet::AttemptOutcome;
using fleet::Reason;
using fleet::Result;
using test_support::FakeDevice;

namespace {

constexpr std::size_t BODY = 300000;


// Takes nothing more, and waits for the tool to drop the connection.
void wait_for_the_drop(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  ::poll(&p, 1, 10000);
}

fleet::AttemptSettings settings_for(const FakeDevice& device) {
  fleet::AttemptSettings s;
  s.port = device.port();
  s.stall_timeout = 500ms;
  s.close_grace = 500ms;
  return s;
}

TEST(UpgradeAttempt, EachEndingIsToldApartAndOnlyThoseBeforeTheWholeImageAreWorthAnother) {
  const std::size_t whole = IMAGE_TRAILER_SIZE + BODY;
  const struct {
    const char* name;
    std::function<void(int)> device;
    Result result;
    Reason reason;
    bool retry;
  } cases[] = {
      {"success", [&](int fd) { FakeDevice::read_exactly(fd, whole); FakeDevice::send_record(fd, STATUS_RESULT, 1); },
       Result::success, Reason::none, false},
      {"reported failure",
       [&](int fd) { FakeDevice::read_exactly(fd, whole); FakeDevice::send_record(fd, STATUS_RESULT, 0); },
       Result::failure, Reason::reported_failure, false},
      {"hangs up halfway", [&](int fd) { FakeDevice::read_exactly(fd, whole / 2); }, Result::error,
       Reason::lost_while_sending, true},
      {"hangs up while burning: may be writing",
       [&](int fd) { FakeDevice::read_exactly(fd, whole); FakeDevice::send_record(fd, STATUS_BURNING, 40); },
       Result::unknown, Reason::lost_after_image, false},
      {"says burning early, then hangs up",
       [&](int fd) { FakeDevice::read_exactly(fd, 1000); FakeDevice::send_record(fd, STATUS_BURNING, 1); },
       Result::unknown, Reason::lost_after_image, false},
      {"takes it all, then silence",
       [&](int fd) { FakeDevice::read_exactly(fd, whole); FakeDevice::read_to_end(fd); }, Result::unknown,
       Reason::silent_after_image, false},
      {"stops reading halfway",
       [&](int fd) {
         FakeDevice::read_exactly(fd, 1000);
         wait_for_the_drop(fd);
       },
       Result::error, Reason::silent_while_sending, true},
  };
  const Image image = test_support::test_image(BODY);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice device;
    ASSERT_TRUE(device.listening());
    // What its side holds unread is acknowledged all the same: kept small, a
    // device that stops halfway has not taken in the whole image.
    device.set_receive_buffer(4096);
    device.serve(c.device);
    fleet::UpgradeAttempt attempt("127.0.0.1", image, settings_for(device), nullptr, 0, 1);
    const AttemptOutcome outcome = attempt.run();
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.worth_retrying(), c.retry);
    device.wait_done();
  }
}

TEST(UpgradeAttempt, ASocketThatCannotBeHadIsSaidSoAndIsWorthAnotherTry) {
  if (const std::string why = test_support::why_descriptors_cannot_run_out(); !why.empty()) GTEST_SKIP() << why;
  const Image image;
  const test_support::TestAddress nobody;
  fleet::UpgradeAttempt attempt(nobody, image, {}, nullptr, 0, 1);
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
  const AttemptOutcome outcome = attempt.run();
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(outcome.result, Result::error);
  EXPECT_EQ(outcome.reason, Reason::no_socket);
  EXPECT_EQ(outcome.error_number, EMFILE);
  EXPECT_TRUE(outcome.worth_retrying());
  EXPECT_FALSE(outcome.interrupted());
}

// Remembers whether the device has said it is burning.
struct HeardBurning final : fleet::FleetObserver {
  void progress(std::size_t, fleet::Phase phase, int) override {
    if (phase == fleet::Phase::burning) burning = true;
  }
  std::atomic<bool> burning{false};
};

TEST(UpgradeAttempt, AnInterruptSaysWhetherTheDeviceMayBeWriting) {
  // More than the sockets' buffers hold: a device that stops taking it leaves
  // the send under way.
  constexpr std::size_t BIG = 16u << 20;
  const Image image = test_support::test_image(BIG);
  {
    // Before the start: the connect is called off.
    const test_support::TestAddress nobody;
    fleet::UpgradeAttempt attempt(nobody, image, {}, nullptr, 0, 1);
    attempt.interrupt();
    const AttemptOutcome outcome = attempt.run();
    EXPECT_EQ(outcome.reason, Reason::interrupted_connecting);
    EXPECT_TRUE(outcome.interrupted());
    EXPECT_FALSE(outcome.worth_retrying());
  }
  const struct {
    const char* name;
    bool burning;
    Reason reason;
  } cases[] = {
      {"while sending", false, Reason::interrupted_sending},
      {"while burning", true, Reason::interrupted_after_image},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice device;
    std::atomic<bool> told{false};
    device.serve([&](int fd) {
      if (c.burning) {
        FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + BIG);
        FakeDevice::send_record(fd, STATUS_BURNING, 10);
      } else {
        FakeDevice::read_exactly(fd, 1000);
      }
      told = true;
      wait_for_the_drop(fd);
    });
    fleet::AttemptSettings s = settings_for(device);
    s.stall_timeout = 60s;
    HeardBurning heard;
    fleet::UpgradeAttempt attempt("127.0.0.1", image, s, &heard, 0, 1);
    std::thread interrupter([&] {
      test_support::wait_until([&] { return told.load() && (!c.burning || heard.burning.load()); });
      attempt.interrupt();
    });
    const AttemptOutcome outcome = attempt.run();
    interrupter.join();
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_FALSE(outcome.worth_retrying());
    device.wait_done();
  }
}

}  // namespace
