#pragma once
// The dialog's observer of a many-device upgrade. The run's threads tell it
// what happens; it keeps each device's latest status and hands the window's
// thread only the devices that changed, in batches, at most a few times a
// second per frame: thousands of rows changing cost one pass, not thousands.
// It never waits for the window's thread.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "fleet/observer.h"
#include "fleet/rollout.h"
#include "platform/ui/coalesced_wakeup.h"
#include "ui/device_status.h"

class FleetFeed final : public QObject, public fleet::FleetObserver {
  Q_OBJECT
 public:
  // The least time between two batches.
  static constexpr std::chrono::milliseconds FRAME{50};

  struct Changes {
    std::vector<std::pair<std::size_t, DeviceStatus>> devices;  // those that changed, each once
    std::optional<site::AppendResult> history_not_kept;        // the first time only
    bool over = false;  // run_over was told: in the batch that has every device's last change
    // A staged rollout: the wave under way (from 0) and how many, once a wave begins.
    std::optional<std::pair<std::size_t, std::size_t>> wave;
    std::optional<fleet::Halt> halt;  // the run halted (once)
  };
  using Take = std::function<void(Changes&)>;

  // take runs on the thread that makes the feed, with each batch.
  FleetFeed(std::size_t devices, int attempts_allowed, Take take, QObject* parent = nullptr);

  // Asked as each success arrives: whether to tell that device to reboot.
  // Unset: as the run planned. Set before the run starts; any thread.
  void decide_reboot(std::function<bool()> now) { reboot_now_ = std::move(now); }

  // fleet::FleetObserver, on the run's threads.
  void connecting(std::size_t device, int attempt) override;
  void progress(std::size_t device, fleet::Phase phase, int percent) override;
  void has_whole_image(std::size_t device) override;
  void reported(std::size_t device, bool success) override;
  bool reboot_now(std::size_t device, bool planned) override;
  void attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt) override;
  void rebooting(std::size_t device) override;
  void settled(std::size_t device, const fleet::DeviceOutcome& outcome) override;
  void wave_started(std::size_t wave, std::size_t waves) override;
  void halted(std::size_t failed, std::size_t limit) override;
  void history_not_kept(const site::AppendResult& why) override;
  void run_over() override;

 private:
  template <class Change>
  void change(std::size_t device, Change&& apply);
  void wake();
  void flush();

  const int attempts_allowed_;
  Take take_;
  std::function<bool()> reboot_now_;
  std::mutex mutex_;
  std::vector<DeviceStatus> statuses_;
  std::vector<bool> changed_;
  std::vector<std::size_t> changed_list_;
  std::optional<site::AppendResult> history_not_kept_;
  std::optional<std::pair<std::size_t, std::size_t>> wave_;
  std::optional<fleet::Halt> halt_;
  bool over_ = false;

  std::chrono::steady_clock::time_point last_flush_{};  // the window's thread only
  QTimer frame_;
  std::unique_ptr<platform::ui::CoalescedWakeup> wakeup_;
};
