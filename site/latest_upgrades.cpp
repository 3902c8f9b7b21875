/*
 * Keeps the latest upgrade of each device in memory, filled from the journal by load() and kept
 * current by note(). Both go through add(), which files an upgrade under its address and also
 * under either the device's name or the unnamed addresses. Each stored upgrade carries an age,
 * lower meaning newer, so find() can compare hits from different maps.
 */
#include "site/latest_upgrades.h"

#include "site/device_index.h"

namespace site {

void LatestUpgrades::add(std::string_view ip, std::optional<std::string_view> id,
                         std::optional<std::string_view> mac, const LatestUpgrade& upgrade, std::int64_t age,
                         bool replace) {
  auto put = [&](Map& map, const std::string& key) {
    const auto [at, added] = map.try_emplace(key);
    // While loading, the first upgrade under a key stays; a noted one overwrites it.
    if (added || replace) at->second = {upgrade, age};
  };
  key_.assign(ip);
  put(by_ip_, key_);
  if (detail::named(id, mac)) {
    detail::named_key(key_, *id, *mac);
    put(by_name_, key_);
  } else {
    put(unnamed_by_ip_, key_);
  }
}

LatestUpgradesLoad LatestUpgrades::load(HistoryFile& journal) {
  clear();
  LatestUpgradesLoad load;
  // On an open error the maps stay empty, since clear() has already run.
  if ((load.open_error = journal.open()) != 0) return load;
  std::int64_t age = 0;
  LatestUpgrade upgrade;
  load.read = journal.read_newest_first([&](const HistoryRecord& r) {
    // Passed over without using up an age, so an earlier real upgrade still counts as the latest.
    if (r.reason == HistoryReason::not_started) return true;
    upgrade.image_name = r.image_name;
    upgrade.end = r.end;
    upgrade.result = r.result;
    upgrade.reason = r.reason;
    // Newest first: the first record of a device is its latest.
    add(r.ip, r.id, r.mac, upgrade, age++, false);
    return true;
  });
  return load;
}

void LatestUpgrades::note(const HistoryEntry& e) {
  if (e.reason == HistoryReason::not_started) return;
  std::optional<std::string_view> id, mac;
  if (e.id) id = *e.id;
  if (e.mac) mac = *e.mac;
  // Loaded ages run 0, 1, 2 and noted ones -1, -2, so each noted upgrade is newer than all before
  // it.
  add(e.ip, id, mac, {e.image.name, e.end, e.result, e.reason}, --newest_age_, true);
}

std::optional<LatestUpgrade> LatestUpgrades::find(const DeviceKey& device) const {
  std::string key;
  const Known* best = nullptr;
  auto consider = [&](const Map& map, const std::string& k) {
    if (const auto found = map.find(k); found != map.end() && (!best || found->second.age < best->age)) {
      best = &found->second;
    }
  };
  if (device.named()) {
    detail::named_key(key, *device.id, *device.mac);
    consider(by_name_, key);
    // An unnamed upgrade at this address may be this device's; by_ip_ is not asked, as its entry
    // may belong to another named device.
    consider(unnamed_by_ip_, device.ip);
  } else {
    consider(by_ip_, device.ip);
  }
  if (!best) return std::nullopt;
  return best->upgrade;
}

void LatestUpgrades::clear() {
  by_name_.clear();
  unnamed_by_ip_.clear();
  by_ip_.clear();
  newest_age_ = 0;
}

}  // namespace site
