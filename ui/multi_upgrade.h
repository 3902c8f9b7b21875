#pragma once
// The dialog's upgrade of many devices at once, through the engine (fleet/):
// a bounded number at a time, retries only before a device has the whole
// image, rebooted devices checked to come back through the dialog's own
// search, every attempt in the history. What happens reaches the window's
// thread in batches (FleetFeed); this turns them into per-row statuses and
// counts for the dialog to show.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "discovery/device_search.h"
#include "fleet/fleet_run.h"
#include "fleet/history/history_journal.h"
#include "ui/close_question.h"
#include "ui/device_status.h"
#include "ui/fleet_feed.h"
#include "ui/upgrade_choice.h"

class MultiUpgrade : public QObject {
  Q_OBJECT
 public:
  // Tries a device again this many times when it did not get the whole image.
  static constexpr int RETRIES = 2;
  // How long a rebooted device has to answer a search again.
  static constexpr std::chrono::seconds CONFIRM_WITHIN{120};

  struct Plan {
    std::vector<ChosenDevice> devices;
    Image image;
    fleet::RecordedRun recorded;  // program and image, for the history
    bool reboot = false;
    bool confirm = false;  // check that rebooted devices come back (needs the search's port)
    std::size_t jobs = fleet::DEFAULT_JOBS;
    // A staged rollout: where each wave ends, and how many may fail before
    // the run halts (none: no halt).
    std::vector<std::size_t> wave_ends;
    std::optional<std::size_t> max_failures;
  };
  struct RowChange {
    std::uint64_t row;  // the list's serial of the device's row
    DeviceStatus status;
  };
  struct Callbacks {
    // Rows that changed (none when only the wave or the halt did), and the
    // counts as they stand after them.
    std::function<void(const std::vector<RowChange>&, const RunCounts&)> changed;
    // The history could not take a record (once).
    std::function<void(const fleet::AppendResult&)> history_not_kept;
    // The run is over; every row has had its last change.
    std::function<void(const RunCounts&)> over;
  };

  MultiUpgrade(DeviceSearch& search, std::string journal_path, Callbacks callbacks, QObject* parent = nullptr);
  // Cuts what still runs and joins every thread.
  ~MultiUpgrade() override;

  void start(Plan plan);
  bool running() const { return running_; }
  // No new device is started; those in flight finish.
  void stop_starting();
  // The connections in flight are dropped too (devices writing their image
  // may be left without firmware).
  void cut();
  const std::vector<ChosenDevice>& devices() const { return devices_; }
  // The run waits for rebooted devices to come back (success needs that).
  bool reboot_checked() const { return reboot_checked_; }
  // Where the devices stand, for the question before closing.
  InFlight in_flight() const;
  const std::string& journal_path() const { return journal_.path(); }

 private:
  class SearchPort;
  void take(FleetFeed::Changes& changes);
  RunCounts counts() const;
  void finish();

  DeviceSearch& search_;
  Callbacks callbacks_;
  fleet::HistoryJournal journal_;
  std::unique_ptr<SearchPort> port_;
  std::vector<ChosenDevice> devices_;
  std::vector<DeviceStatus> statuses_;
  std::size_t wave_ = 0, waves_ = 0;
  std::optional<fleet::Halt> halt_;
  bool reboot_checked_ = false;
  bool running_ = false;
  // The feed outlives the run, whose threads call it.
  std::unique_ptr<FleetFeed> feed_;
  std::unique_ptr<fleet::FleetRun> run_;
};
