// Each device's last upgrade, for the dialog's column.
#include <gtest/gtest.h>

#include "site/latest_upgrades.h"
#include "tests/support/history_kit.h"

namespace {

using namespace history_test;
using site::DeviceKey;
using site::HistoryReason;
using site::HistoryResult;

// Made is used here without an image name, so it is set afterwards; the tests tell the records
// apart by it.
HistoryEntry upgrade(Made m, const char* image) {
  HistoryEntry e = entry(m);
  e.image.name = image;
  return e;
}

// The image name of the device's last upgrade, or "-".
std::string last_image(const site::LatestUpgrades& latest, const DeviceKey& device) {
  const std::optional<site::LatestUpgrade> last = latest.find(device);
  return last ? last->image_name : "-";
}

TEST(LatestUpgrades, FindsEachDevicesLastUpgradeByTheIdentityRule) {
  Journal journal;
  // The older of two records of device a. The later one, from another IP, has to win when a is
  // asked for under this old address.
  journal.add(upgrade({.ip = "10.0.0.1", .id = "a", .mac = "m1", .start = "2026-12-01T10:00:00Z"}, "old.img"));
  journal.add(upgrade({.ip = "10.0.0.2", .id = "b", .mac = "m2", .result = HistoryResult::failure,
                       .start = "2026-12-02T10:00:00Z"},
                      "b.img"));
  // a has moved to 10.0.0.7 since.
  journal.add(upgrade({.ip = "10.0.0.7", .id = "a", .mac = "m1", .start = "2026-12-03T10:00:00Z"}, "new.img"));
  journal.add(upgrade({.ip = "10.0.0.3", .id = std::nullopt, .mac = std::nullopt}, "by-ip.img"));
  journal.add(upgrade({.ip = "10.0.0.2", .id = std::nullopt, .mac = std::nullopt}, "b-by-ip.img"));
  journal.add(upgrade({.ip = "10.0.0.7", .id = "a", .mac = "m1", .result = HistoryResult::error,
                       .reason = HistoryReason::not_started},
                      "never-sent.img"));
  journal.add_text("garbage\n");

  site::LatestUpgrades latest;
  site::HistoryFile file(journal.path());
  const site::LatestUpgradesLoad load = latest.load(file);
  EXPECT_EQ(load.open_error, 0);
  EXPECT_EQ(load.read.counts.unreadable, 1u);

  const struct {
    const char* name;
    DeviceKey device;
    const char* image;
  } cases[] = {
      {"by ID and MAC, wherever it is now", {"10.0.0.1", "a", "m1"}, "new.img"},
      {"a newer record by IP alone counts", {"10.0.0.2", "b", "m2"}, "b-by-ip.img"},
      {"by IP alone: whoever was there last", {"10.0.0.7", std::nullopt, std::nullopt}, "new.img"},
      {"another device on a known IP", {"10.0.0.1", "z", "m9"}, "-"},
      {"a device seen by IP only, now named", {"10.0.0.3", "c", "m3"}, "by-ip.img"},
      {"never upgraded", {"10.0.0.8", "h", "m8"}, "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(last_image(latest, c.device), c.image) << c.name;

  const site::LatestUpgrade b = *latest.find({"10.0.0.2", "b", "m2"});
  // Confirms which record was found: b's own one is a failure, while the newer one by IP is a
  // success.
  EXPECT_EQ(b.result, HistoryResult::success);
  const site::LatestUpgrade a = *latest.find({"10.0.0.1", "a", "m1"});
  // The end is the start of a's second record, 10:00:00, plus the 4.25 seconds an entry lasts.
  EXPECT_EQ(site::utc_text(a.end), "2026-12-03T10:00:04.250Z");
}

TEST(LatestUpgrades, AnAttemptJustEndedIsTheNewest) {
  Journal journal;
  journal.add(upgrade({.ip = "10.0.0.1", .id = "a", .mac = "m1"}, "old.img"));
  site::LatestUpgrades latest;
  site::HistoryFile file(journal.path());
  latest.load(file);

  // Goes into the loaded picture but not into the journal. The IP differs from the one asked for
  // next, so the match has to come from ID and MAC.
  latest.note(upgrade({.ip = "10.0.0.9", .id = "a", .mac = "m1", .result = HistoryResult::failure}, "new.img"));
  EXPECT_EQ(last_image(latest, {"10.0.0.1", "a", "m1"}), "new.img");
  EXPECT_EQ(latest.find({"10.0.0.1", "a", "m1"})->result, HistoryResult::failure);
  latest.note(upgrade({.ip = "10.0.0.9", .id = std::nullopt, .mac = std::nullopt}, "newer.img"));
  EXPECT_EQ(last_image(latest, {"10.0.0.9", std::nullopt, std::nullopt}), "newer.img");
  // Device a now has new.img under its ID and MAC, and newer.img under the IP it is asked with;
  // the one noted last wins.
  EXPECT_EQ(last_image(latest, {"10.0.0.9", "a", "m1"}), "newer.img");
  // The result is left at success, so the reason alone has to keep this entry out.
  latest.note(upgrade({.ip = "10.0.0.9", .id = std::nullopt, .mac = std::nullopt, .reason = HistoryReason::not_started},
                      "never-sent.img"));
  EXPECT_EQ(last_image(latest, {"10.0.0.9", std::nullopt, std::nullopt}), "newer.img");

  // Loading again forgets what was noted: the journal is what counts.
  latest.load(file);
  // Back to the only record in the file; an entry noted but not journaled does not survive a load.
  EXPECT_EQ(last_image(latest, {"10.0.0.1", "a", "m1"}), "old.img");
}

}  // namespace
