// The stall watch of the upgrade connection: a device that shows no life for
// the bound before its result is dropped, and only such a device. Life is a
// status record, a piece of the body taken, or more of it acknowledged.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_device.h"
#include "tests/support/image_file.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/load_image.h"

namespace {

using namespace std::chrono_literals;
using test_support::FakeDevice;
using Calls = std::vector<std::string>;

constexpr std::int64_t BOUND_MS = 400;
constexpr std::uint32_t BODY = 2u << 20;
constexpr std::size_t ALL = IMAGE_TRAILER_SIZE + BODY;

// Takes `total` bytes, `step` at a time with a pause between: slow but steady.
void read_slowly(int fd, std::size_t total, std::size_t step, std::chrono::milliseconds pause) {
  for (std::size_t got = 0; got < total;) {
    const std::size_t n = FakeDevice::read_exactly(fd, std::min(step, total - got)).size();
    if (n == 0) return;
    got += n;
    std::this_thread::sleep_for(pause);
  }
}

class Stall : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = dir_.file("fw.img", test_support::image_bytes(test_support::pattern(BODY)));
    ASSERT_EQ(load_image(path.c_str(), image_), 0);
    upgrade_.set_dialog(&view_);
    upgrade_.set_stall_timeout(BOUND_MS);
  }
  void TearDown() override {
    upgrade_.disconnect();
    device_.wait_done();
    upgrade_.set_dialog(nullptr);
  }

  // Connects and sends on a thread of its own, as the dialog does, and waits
  // for the end of the connection.
  int upgrade_until_ended() {
    if (upgrade_.connect("127.0.0.1", device_.port()) != 0) return -2;
    const int sent = upgrade_.send_image(image_);
    EXPECT_TRUE(view_.wait_ended(1));
    return sent;
  }

  test_support::TempDir dir_;
  Image image_;
  RecordingView view_{false};
  FakeDevice device_;
  AppUpgrade upgrade_;
};

struct StallCase {
  const char* name;
  std::function<void(int fd)> device;
  Calls calls;
};

TEST_F(Stall, OnlyADeviceThatShowsNoLifeIsDropped) {
  // Never reads a byte nor says one, until the tool gives up on it.
  const auto dropped = [this] { return view_.ended() > 0; };
  const std::vector<StallCase> cases = {
      {"silent from the start", [&](int) { test_support::wait_until(dropped); }, {"stalled"}},
      {"takes the image, then says nothing",
       [](int fd) {
         FakeDevice::read_exactly(fd, ALL);
         FakeDevice::send_record(fd, STATUS_SENDING, 100);
         FakeDevice::read_to_end(fd);
       },
       {"Sending: 100", "stalled"}},
      // Reading for several bounds without a word. The socket's buffers took
      // the whole body at once, so no piece of it shows progress; what the
      // device acknowledges as it reads keeps it alive. (Loopback opens the
      // window again only after 64 KiB read: this pace does so every 80 ms.)
      {"reads slowly but steadily",
       [](int fd) {
         read_slowly(fd, ALL, 16384, 20ms);
         FakeDevice::send_record(fd, STATUS_RESULT, 1);
       },
       {"Success:", "ended"}},
      {"burns for several bounds, reporting as it goes",
       [](int fd) {
         FakeDevice::read_exactly(fd, ALL);
         for (int percent = 0; percent <= 100; percent += 20) {
           FakeDevice::send_record(fd, STATUS_BURNING, percent);
           std::this_thread::sleep_for(std::chrono::milliseconds(BOUND_MS / 2));
         }
         FakeDevice::send_record(fd, STATUS_RESULT, 0);
       },
       {"Burning: 0", "Burning: 20", "Burning: 40", "Burning: 60", "Burning: 80", "Burning: 100", "Failure:",
        "ended"}},
  };
  for (const StallCase& c : cases) {
    SCOPED_TRACE(c.name);
    view_.reset();
    device_.serve(c.device);
    ASSERT_NE(upgrade_until_ended(), -2);
    device_.wait_done();
    EXPECT_EQ(view_.calls(), c.calls);
    EXPECT_EQ(view_.ended(), 1);
    EXPECT_FALSE(upgrade_.connected());
  }
}

TEST_F(Stall, ADroppedDeviceFailsTheSendStillUnderWay) {
  // More than the socket's buffers hold, so the send is still waiting for room.
  const std::string path = dir_.file("big.img", test_support::image_bytes(test_support::pattern(16u << 20)));
  ASSERT_EQ(load_image(path.c_str(), image_), 0);
  device_.serve([this](int) { test_support::wait_until([this] { return view_.ended() > 0; }); });
  ASSERT_EQ(upgrade_.connect("127.0.0.1", device_.port()), 0);
  EXPECT_EQ(upgrade_.send_image(image_), -1);
  // Told before the send fails, so whoever sent knows the reason.
  EXPECT_EQ(view_.calls(), Calls{"stalled"});
  EXPECT_TRUE(view_.wait_ended(1));
}

// After its result the device may keep the connection as long as it likes (it
// waits for the reboot command); and with no bound nobody is dropped at all.
TEST_F(Stall, NoWatchAfterTheResultOrWithoutABound) {
  for (const bool result_first : {true, false}) {
    SCOPED_TRACE(result_first ? "result, then silence" : "no bound");
    view_.reset();
    upgrade_.set_stall_timeout(result_first ? BOUND_MS : 0);
    std::atomic<bool> let_go{false};
    device_.serve([&](int fd) {
      FakeDevice::read_exactly(fd, ALL);
      if (result_first) FakeDevice::send_record(fd, STATUS_RESULT, 1);
      test_support::wait_until([&] { return let_go.load(); }, 30s);
    });
    ASSERT_EQ(upgrade_.connect("127.0.0.1", device_.port()), 0);
    ASSERT_EQ(upgrade_.send_image(image_), 0);
    // Several bounds go by without a drop.
    EXPECT_FALSE(
        test_support::wait_until([&] { return view_.ended() > 0; }, std::chrono::milliseconds(4 * BOUND_MS)));
    EXPECT_TRUE(upgrade_.connected());
    let_go = true;
    ASSERT_TRUE(view_.wait_ended());
    device_.wait_done();
    EXPECT_EQ(view_.calls(), result_first ? (Calls{"Success:", "ended"}) : (Calls{"ended"}));
  }
}

}  // namespace
