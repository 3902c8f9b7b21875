#pragma once
// One upgrade of many devices with one image: a bounded number at a time,
// retries only while the device never got the whole image, and, with a reboot
// check, the wait for each rebooted device to answer a search again. Whoever
// shows it (ketra's board, the dialog's Status column) hears typed events.
//
// Stopping has two strengths: stop_starting() starts no new device and lets
// those in flight finish; cut() also drops the connections in flight, which
// may leave a device that was writing its image without firmware (its outcome
// says so).

#include <atomic>
#include <functional>
#include <unordered_map>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "fleet/batch.h"
#include "site/device_memory.h"
#include "site/history_journal.h"
#include "fleet/history_entries.h"
#include "fleet/observer.h"
#include "fleet/persistence.h"
#include "fleet/start_schedule.h"
#include "fleet/reboot_watch.h"
#include "fleet/rollout.h"
#include "fleet/run_counts.h"
#include "fleet/target.h"
#include "fleet/upgrade_attempt.h"
#include "upgrade/image.h"

namespace fleet {

struct RunPlan {
  std::vector<Target> targets;
  Image image;  // loaded and checked once; every connection sends this one
  AttemptSettings attempt;  // reboot, stall bound, port
  std::size_t jobs = DEFAULT_JOBS;
  int retries = 0;  // further attempts after one that ended before the whole image was out
  std::chrono::milliseconds retry_pause{std::chrono::seconds(2)};
  // With a reboot: how long a rebooted device has to answer a search again.
  // Empty: not checked.
  std::optional<std::chrono::milliseconds> confirm_within;
  RebootWatch::Settings watch;  // its ports and pace (within is taken from confirm_within)
  // When another part of the program holds the devices' port (the dialog's
  // search): the check sends through it, and its owner passes every answer's
  // sender to heard_from. Null: the check takes the port itself.
  SharedSearchPort* shared_port = nullptr;
  // Every device that was started is recorded here once it is settled, as
  // this program, with this image. Null: nothing is recorded.
  site::HistoryJournal* journal = nullptr;
  RecordedRun recorded;  // reboot_asked is taken from attempt.reboot
  // Every device that received the image whole is remembered here with it,
  // and how it ended. Null: the site's devices are not kept.
  site::DeviceMemory* devices = nullptr;

  // A staged rollout (rollout.h): where each wave ends; empty, one wave of
  // all. A wave starts once every device of the one before is settled (with
  // the reboot check, back or not), and wave_pause after that.
  std::vector<std::size_t> wave_ends;
  std::chrono::milliseconds wave_pause{0};
  // Halts the run once more devices than this have settled without success
  // (counts_as_failed of their verdict): none is started after that, those in
  // progress finish.
  std::optional<std::size_t> max_failures;

  // When devices may start: in the maintenance windows, until the end of a
  // persistence. Devices under way are never cut by it.
  StartSchedule schedule;
  // Persisting (with schedule.until): a device that could not be reached is
  // tried again after a growing pause, as often as it takes, until then;
  // the safe-retry rule holds as ever. It does not hold up the next wave.
  std::optional<Backoff> persist;
  // Devices, by target, that did not answer the search (known devices of the
  // site): they wait, before their first try, until they answer one
  // (answered()), and are no devices of the run's counts until then.
  std::vector<bool> waiting_for_answer;
  // The random draws of the pauses' spread, in [0, 1); default: the system's.
  std::function<double()> random;
};

class FleetRun final : private BatchListener {
 public:
  FleetRun(RunPlan plan, FleetObserver& observer);
  // Cuts what still runs and joins every thread.
  ~FleetRun();
  FleetRun(const FleetRun&) = delete;
  FleetRun& operator=(const FleetRun&) = delete;

  // With a reboot check: takes the port the devices answer on, before
  // anything is sent. 0 when ready, else the errno of the failure.
  int prepare();
  // How many at once, instead of the plan's (before start).
  void set_jobs(std::size_t jobs) { jobs_ = jobs; }
  // Starts the devices, jobs at a time. Once.
  void start();
  // No new device is started; those in flight finish, rebooted ones are still
  // waited for. Those still in line settle at once, as not started. Any thread.
  void stop_starting();
  // The same, and the connections in flight are dropped and the wait for
  // rebooted devices ends. Any thread but the observer's calls.
  void cut();
  // With a shared port: an answer to a search came from this address
  // (network order). Any thread; never waits.
  void heard_from(std::uint32_t address);
  // A device answered a search: the device of the run with its MAC (else its
  // address), when the run waits for it (one that did not answer before, or
  // one pausing before another try), goes in line now, at the address it
  // answered from. Any thread; never waits for an attempt.
  void answered(const Target& answer);
  // The device never answered while the run waited for it: it is no device
  // of the run's counts (a known device of the site that stayed away).
  bool never_answered(std::size_t device) const;
  // The device's address now (where it last answered).
  std::string address_of(std::size_t device) const;
  // Why nothing more was started before the end, if a window or the end of
  // the persistence said so; final once over().
  std::optional<StartGate::State> starting_ended() const;
  // run_over has been told: every outcome is final.
  bool over() const { return over_.load(); }
  // Waits for the run's threads (after over(), or to end a cut run).
  void join();

  const std::vector<Target>& targets() const { return plan_.targets; }
  // Once the run halted for too many failures; final once over().
  std::optional<Halt> halted() const;
  // The wave of each device (from 0), in the order of the targets.
  std::size_t wave_of(std::size_t device) const;
  std::size_t waves() const { return wave_ends_.size(); }
  // Each device's outcome, in the order of the targets; final once over().
  std::vector<DeviceOutcome> outcomes() const;
  // Where the run stands, by verdict; final once over(). Any thread.
  RunCounts counts() const;

 private:
  // BatchListener, on the batch's workers.
  void waiting_to_retry(std::size_t row, const AttemptOutcome& last, int next_attempt,
                        std::chrono::milliseconds pause) override;
  void device_done(std::size_t row, const AttemptOutcome& last, int attempts, bool retry_cut_short) override;
  void waiting_for_start(WallClock::time_point opens) override;
  void starting_ended(StartGate::State why) override;
  void batch_done() override;
  // Settles the devices still in line, never started (a stop, a closed gate).
  std::size_t settle_those_in_line();
  // A device counts for its wave once settled, or, when persisting, once it
  // is waited for; the next wave follows when all of the wave count.
  void count_for_wave(std::size_t row);

  void came_back_or_not(std::size_t row, const DeviceOutcome::Return& how);
  void settle(std::size_t row);
  void record(std::size_t row, const DeviceOutcome& outcome);
  void remember(std::size_t row, const DeviceOutcome& outcome);
  void end_if_over();
  // After a device settled: the halt, or the next wave once this one is done.
  void roll_on(const DeviceOutcome& outcome);

  const RunPlan plan_;
  const std::vector<std::size_t> wave_ends_;  // never empty while there are targets
  FleetObserver& observer_;
  std::size_t jobs_;
  std::unique_ptr<RebootWatch> watch_;
  std::unique_ptr<UpgradeBatch> batch_;

  mutable std::mutex mutex_;
  struct Device {
    DeviceOutcome outcome;
    // When its first attempt began, on both clocks (the record's times are
    // UTC, its duration is measured).
    site::UtcTime started_utc{};
    std::chrono::steady_clock::time_point started{};
    bool watched = false;  // told to reboot and checked: waiting for it
    bool settled = false;
    bool counted = false;  // for its wave
    bool waiting_for_answer = false;  // has not answered a search yet
    std::string ip;  // where it is now
  };
  std::vector<Device> devices_;
  std::size_t watched_ = 0;  // devices still waited for
  bool batch_done_ = false;
  bool cut_ = false;
  bool watch_stopped_ = false;  // the watch's thread is gone: nobody comes back now
  bool ending_ = false;  // one thread tells the end
  bool started_ = false;  // the batch exists: answers may wake its devices
  std::size_t wave_ = 0;             // the wave now released
  std::size_t settled_in_wave_ = 0;  // of the devices up to its end
  RunCounts counts_;  // its halt is halt_
  std::size_t failed_ = 0;  // settled without success, as the rollout heard of them
  std::optional<Halt> halt_;
  std::optional<StartGate::State> starting_ended_;
  std::unordered_map<std::string, std::size_t> by_mac_;  // of the targets with a MAC
  std::atomic<bool> over_{false};
};

}  // namespace fleet
