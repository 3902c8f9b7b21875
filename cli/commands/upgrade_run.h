#pragma once
// One run of `ketra upgrade` as the terminal sees it: the engine's run of the
// devices, its events on the board, and the main thread's wait for the end,
// which Ctrl-C or SIGTERM cuts short: nothing more is started, open
// connections are dropped, and every device still ends with an outcome the
// summary can report. A second signal ends ketra at once.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/board/board_observer.h"
#include "cli/board/progress_board.h"
#include "cli/terminal/signal_wait.h"
#include "fleet/fleet_run.h"
#include "fleet/observer_fan.h"
#include "fleet/site_watch.h"
#include "platform/wakeup.h"

namespace cli {

struct BoardPlan {
  std::FILE* out = stdout;
  ProgressBoard::Style style;
};

class UpgradeRun {
 public:
  // also: more observers of the run (the event stream, the metrics), told
  // after the board. watch: the site's search while the run waits for its
  // devices (a run that persists); its port is taken by prepare(), and the
  // plan's shared_port should be it.
  UpgradeRun(fleet::RunPlan plan, BoardPlan board, SignalWait& signals, std::vector<fleet::FleetObserver*> also = {},
             fleet::SiteWatch* watch = nullptr);
  ~UpgradeRun();
  UpgradeRun(const UpgradeRun&) = delete;
  UpgradeRun& operator=(const UpgradeRun&) = delete;

  // What must be in place before anything is sent: the signals' and the
  // wake-up's descriptors, and with --confirm UDP port 8400. Empty when ready,
  // else why not.
  std::string prepare();
  // Upgrades every target, jobs at a time, or as many as there was time for
  // before a signal; the outcomes are in the order of the targets. Call once.
  std::vector<fleet::DeviceOutcome> run(std::size_t jobs);
  // After run: why the history could not take a record, if it could not.
  std::optional<site::AppendResult> history_problem() const { return observer_.history_problem(); }
  std::optional<site::StoreStatus> devices_problem() const { return observer_.devices_problem(); }
  // After run: why it halted on its own, if it did.
  std::optional<fleet::Halt> halted() const { return run_.halted(); }
  // The run's counts by verdict (final after run).
  fleet::RunCounts counts() const { return run_.counts(); }
  // The engine's run, for what it knows of each device after run.
  const fleet::FleetRun& engine() const { return run_; }

 private:
  void stop_now(int signal);

  SignalWait& signals_;
  const bool live_;        // the board redraws a terminal
  bool stopping_ = false;  // main thread only
  platform::Wakeup over_;
  ProgressBoard board_;
  BoardObserver observer_;
  fleet::ObserverFan fan_;
  fleet::SiteWatch* watch_;
  // Last: its threads are gone before the board and the observers.
  fleet::FleetRun run_;
};

}  // namespace cli
