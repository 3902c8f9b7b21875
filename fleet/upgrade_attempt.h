#pragma once
// One attempt at upgrading one device over its own connection, as the dialog
// does it: connect, send trailer and body, follow the device's reports, reboot
// after a success when asked to. Unlike the dialog it must end by itself, so
// it decides when a device is done: when the connection ends (the connection
// itself drops a device that stays silent for too long), or when a result has
// arrived. Trying again, and how many at once, is the batch's.
//
// Two threads per device in flight: the one that runs the attempt (it
// connects, sends, then waits for the end) and the connection's receive
// thread, which hands the device's reports to this object.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "fleet/attempt.h"
#include "fleet/attempt_facts.h"
#include "fleet/device_link.h"
#include "fleet/observer.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/image.h"
#include "upgrade/upgrade_view.h"

namespace fleet {

struct AttemptSettings {
  bool reboot = false;
  // A device that shows no life for this long is given up.
  std::chrono::milliseconds stall_timeout{DEFAULT_STALL_TIMEOUT_MS};
  // After the reboot command (or a failed send) the device should close the
  // connection soon; this long at most.
  std::chrono::milliseconds close_grace{std::chrono::seconds(3)};
  std::uint16_t port = UPGRADE_PORT;
  // The connection to use instead of one of its own, for a run with at most
  // one attempt in flight at a time (the dialog's one device over its own
  // connection): its view is the attempt's while it runs and is given back
  // after, and its boxes and connect timeout stay as its owner set them.
  // Null: a connection of the attempt's own, which shows no boxes.
  AppUpgrade* connection = nullptr;
  // Makes each attempt's link instead (a device inside the process, say).
  LinkFactory links;
};

class UpgradeAttempt final : public DeviceAttempt, private UpgradeView {
 public:
  // image must outlive the attempt; observer may be null (nothing told).
  // link: how the device is reached; null: as the settings say (TCP).
  UpgradeAttempt(std::string ip, const Image& image, const AttemptSettings& settings, FleetObserver* observer,
                 std::size_t device, int attempt, std::unique_ptr<DeviceLink> link = nullptr);
  ~UpgradeAttempt() override;
  UpgradeAttempt(const UpgradeAttempt&) = delete;
  UpgradeAttempt& operator=(const UpgradeAttempt&) = delete;

  AttemptOutcome run() override;
  void interrupt() override;

 private:
  using Clock = std::chrono::steady_clock;

  // UpgradeView, called on the connection's receive thread.
  void show_status(const UpgradeStatus& status) override;
  bool reboot_ticked() override;
  void connection_ended(ConnectionEnd how) override;

  // Connects and sends, then waits for the device; the outcome when it never
  // connected, else nothing (the facts say how it went).
  std::optional<AttemptOutcome> attempt();
  void wait_until_done(std::unique_lock<std::mutex>& lock);
  // Tells the observer the device has the whole image, the first time only.
  void whole_image(std::unique_lock<std::mutex>& lock);
  // Once everything went into the socket: whether the device has acknowledged
  // it all yet (the lock is let go of while the kernel is asked).
  void look_at_acknowledged(std::unique_lock<std::mutex>& lock);
  AttemptOutcome connect_failed() const;
  // The connection is done with: its own is stopped; a borrowed one is
  // dropped, its end waited for, and its view given back.
  void let_go();

  const std::string ip_;
  const Image& image_;
  const AttemptSettings settings_;
  FleetObserver* const observer_;
  const std::size_t device_;
  const int attempt_;
  std::stop_source stop_;       // calls a connect off
  std::stop_source send_stop_;  // ends a send nobody needs any more

  std::mutex mutex_;
  std::condition_variable changed_;
  AttemptFacts facts_;  // what was seen of the connection, for the outcome
  bool ended_ = false;
  bool send_failed_ = false;
  bool reboot_wanted_ = false;  // decided as the success arrived
  bool whole_image_told_ = false;
  bool opened_ = false;         // connected (the attempt's thread only)
  std::optional<Clock::time_point> reboot_sent_at_;
  Clock::time_point waiting_since_;  // of the result or of the failed send

  UpgradeView* owner_view_ = nullptr;  // a shared link's, given back at the end
  bool given_back_ = false;
  // Last, so that its thread is gone before the state above.
  std::unique_ptr<DeviceLink> link_;
};

}  // namespace fleet
