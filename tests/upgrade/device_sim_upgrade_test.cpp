// Upgrades against the real simulated device on loopback.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/device_sim_process.h"
#include "tests/support/image_file.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/load_image.h"

namespace {

using Calls = std::vector<std::string>;
using test_support::DeviceSimProcess;

// Port 0 lets the system pick a free port, which each test reads back through sim.upgrade_port().
// The extra options go after the common ones.
std::vector<std::string> sim_options(std::vector<std::string> extra) {
  std::vector<std::string> options{"--bind", "127.0.0.1", "--port", "0", "--no-discovery",
                                   "--burn-ms", "50", "--reboot-wait-ms", "500"};
  options.insert(options.end(), extra.begin(), extra.end());
  return options;
}

// The device reports "Sending:" as often as its reads happen to split the body,
// so keep only the last of them; everything after is exact.
Calls summary(const Calls& calls) {
  Calls out;
  for (const std::string& call : calls) {
    // Only neighbours merge: "Sending: 40", "Sending: 100", "Burning: 0" becomes "Sending: 100",
    // "Burning: 0". In two upgrades in a row, the "ended" between them keeps their "Sending:"
    // entries apart.
    if (call.rfind("Sending:", 0) == 0 && !out.empty() && out.back().rfind("Sending:", 0) == 0) {
      out.back() = call;
    } else {
      out.push_back(call);
    }
  }
  return out;
}

const Calls BURN = {"Burning: 0",  "Burning: 10", "Burning: 20", "Burning: 30",
                    "Burning: 40", "Burning: 50", "Burning: 60", "Burning: 70",
                    "Burning: 80", "Burning: 90", "Burning: 100"};

// Gives 14 entries: the last sending report, the 11 burn steps, the result and "ended". A failed
// burn is expected to run through the same steps up to 100 and to differ only in the result.
Calls expected_calls(const char* result) {
  Calls calls{"Sending: 100"};
  calls.insert(calls.end(), BURN.begin(), BURN.end());
  calls.push_back(result);
  calls.push_back("ended");
  return calls;
}

class DeviceSimUpgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("image.img", test_support::image_bytes(test_support::pattern(256 * 1024)));
  }
  test_support::TempDir dir_;
  std::string path_;
};

struct SimCase {
  const char* name;
  std::vector<std::string> options;
  bool reboot_ticked;
  const char* result;
  // Not the same as reboot_ticked: after a failed burn no reboot command may reach the device,
  // even with the box ticked.
  bool reboot_logged;
};

TEST_F(DeviceSimUpgrade, DeviceReportsBecomeViewCalls) {
  const std::vector<SimCase> cases = {
      {"healthy, reboot ticked", {}, true, "Success:", true},
      {"healthy, reboot not ticked", {}, false, "Success:", false},
      {"records split in 5-byte pieces", {"--chunk", "5"}, true, "Success:", true},
      {"burn fails", {"--fail-burn"}, true, "Failure:", false},
      {"unknown record on the way", {"--unknown-record"}, true, "Success:", true},
  };
  for (const SimCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceSimProcess sim(sim_options(c.options));
    ASSERT_TRUE(sim.ready()) << sim.log();
    RecordingView view(c.reboot_ticked);
    // Declared after the view, so it is destroyed first and its pointer to the view never dangles.
    AppUpgrade upgrade;
    upgrade.set_dialog(&view);
    Image image;
    ASSERT_EQ(load_image(path_.c_str(), image), 0);
    ASSERT_EQ(upgrade.connect("127.0.0.1", sim.upgrade_port()), 0);
    ASSERT_EQ(upgrade.send_image(image), 0);
    // The calls are compared only after the end has been reported, since send_image can return
    // while the device is still burning.
    ASSERT_TRUE(view.wait_ended()) << sim.log();
    EXPECT_EQ(summary(view.calls()), expected_calls(c.result)) << sim.log();
    EXPECT_EQ(view.progress(), 100);
    // The log must be complete up to the close before it is searched; otherwise a missing reboot
    // line could just mean that it was read too early.
    ASSERT_TRUE(sim.wait_for_log("closed"));
    EXPECT_EQ(sim.log().find("reboot: command received") != std::string::npos, c.reboot_logged) << sim.log();
  }
}

TEST_F(DeviceSimUpgrade, ShortLastRecordEndsTheConnectionAfterTheResult) {
  DeviceSimProcess sim(sim_options({"--short-record"}));
  ASSERT_TRUE(sim.ready()) << sim.log();
  RecordingView view(false);
  AppUpgrade upgrade;
  upgrade.set_dialog(&view);
  Image image;
  ASSERT_EQ(load_image(path_.c_str(), image), 0);
  ASSERT_EQ(upgrade.connect("127.0.0.1", sim.upgrade_port()), 0);
  ASSERT_EQ(upgrade.send_image(image), 0);
  ASSERT_TRUE(view.wait_ended());
  // The short record adds no call of its own: the view sees the same list as in a healthy upgrade.
  EXPECT_EQ(summary(view.calls()), expected_calls("Success:"));
  EXPECT_FALSE(upgrade.connected());
}

TEST_F(DeviceSimUpgrade, SecondUpgradeAndSeveralAtOnce) {
  DeviceSimProcess sim(sim_options({}));
  ASSERT_TRUE(sim.ready()) << sim.log();

  // Each object upgrades twice in a row, several objects at the same time, the
  // way the command-line tool drives many devices.
  constexpr int DEVICES = 3;
  std::vector<std::unique_ptr<RecordingView>> views;
  std::vector<std::thread> runs;
  // Each thread writes only its own element, and the main thread reads them after the joins, so no
  // lock is needed.
  std::vector<int> failures(DEVICES, 0);
  // All views exist before the first thread starts, because growing the vector while threads index
  // it would be a race.
  for (int i = 0; i < DEVICES; ++i) views.push_back(std::make_unique<RecordingView>(true));
  for (int i = 0; i < DEVICES; ++i) {
    // i is copied because the loop goes on changing it; what is taken by reference outlives the
    // threads, which are joined below.
    runs.emplace_back([&, i] {
      AppUpgrade upgrade;
      upgrade.set_dialog(views[i].get());
      for (int round = 1; round <= 2; ++round) {
        Image image;
        // The view gathers the calls of both rounds, so round 2 waits for the second end. The
        // first step that fails skips the rest of its round.
        if (load_image(path_.c_str(), image) != 0 || upgrade.connect("127.0.0.1", sim.upgrade_port()) != 0 ||
            upgrade.send_image(image) != 0 || !views[i]->wait_ended(round)) {
          ++failures[i];
        }
      }
    });
  }
  for (auto& run : runs) run.join();

  Calls twice = expected_calls("Success:");
  // A copy is needed because a vector cannot insert a range of its own elements into itself.
  const Calls once = twice;
  twice.insert(twice.end(), once.begin(), once.end());
  for (int i = 0; i < DEVICES; ++i) {
    EXPECT_EQ(failures[i], 0) << i;
    EXPECT_EQ(summary(views[i]->calls()), twice) << i;
  }
  // Polled, as the device may log its last reboot command after the views have seen the end. Three
  // devices with two rounds each make exactly 6.
  EXPECT_TRUE(test_support::wait_until([&] {
    const std::string log = sim.log();
    std::size_t count = 0;
    for (auto at = log.find("reboot: command received"); at != std::string::npos;
         at = log.find("reboot: command received", at + 1))
      ++count;
    return count == 2 * DEVICES;
  })) << sim.log();
}

TEST(DeviceSim, EndsCleanlyOnSigterm) {
  DeviceSimProcess sim({"--bind", "127.0.0.1", "--port", "0", "--no-discovery"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  EXPECT_NE(sim.upgrade_port(), 0);
  EXPECT_EQ(sim.stop(), 0);
}

}  // namespace
