#pragma once
// What a run tells as it goes, as typed events: cli/ turns them into a board
// and a summary, the dialog into a Status cell per row. Devices are named by
// their index in the run's targets.
//
// Every call comes from one of the run's own threads, often several at once
// for different devices, and in order for any one device. An observer must
// return soon and must not call back into the run; one that shows something
// keeps the latest value and draws on its own thread.

#include <chrono>
#include <cstddef>
#include <string>

#include "site/journal_append.h"
#include "site/store_status.h"
#include "fleet/outcome.h"
#include "fleet/start_schedule.h"

namespace fleet {

class FleetObserver {
 public:
  // An attempt begins: connecting. attempt counts from 1.
  virtual void connecting(std::size_t device, int attempt) { (void)device, (void)attempt; }
  // The device reported a stage (sending or burning) with its position, as
  // it sent it (0..100 normally; nothing here bounds it).
  virtual void progress(std::size_t device, Phase phase, int percent) { (void)device, (void)phase, (void)percent; }
  // The device has the whole image: it acknowledged every byte of trailer
  // and body, or said so itself (burning, or all of it received), whether or
  // not it says anything more. From here on it is never sent the image again,
  // and cutting it may leave it writing. At most once per attempt.
  virtual void has_whole_image(std::size_t device) { (void)device; }
  // The device reported its result (the first one stands). The attempt may
  // still wait for it to hang up after the reboot command.
  virtual void reported(std::size_t device, bool success) { (void)device, (void)success; }
  // A success has just arrived: whether to tell the device to reboot. planned
  // is what the run was asked to do; an observer may decide at this moment
  // instead (the dialog reads its Reboot box now). Must return at once.
  virtual bool reboot_now(std::size_t device, bool planned) {
    (void)device;
    return planned;
  }
  // An attempt ended. next_attempt is set when the device goes back in line
  // for another try after the pause; 0 when this outcome is its last.
  virtual void attempt_ended(std::size_t device, const AttemptOutcome& outcome, int next_attempt) {
    (void)device, (void)outcome, (void)next_attempt;
  }
  // Told to reboot after its success; the run now waits for it to answer a
  // search again.
  virtual void rebooting(std::size_t device) { (void)device; }
  // Everything about the device is known: its outcome for the run, with the
  // reboot check where there was one. Once per device that was started.
  virtual void settled(std::size_t device, const DeviceOutcome& outcome) { (void)device, (void)outcome; }
  // A staged rollout's wave (from 0) of waves begins: its devices may start.
  // Wave 0 is told as the run starts.
  virtual void wave_started(std::size_t wave, std::size_t waves) { (void)wave, (void)waves; }
  // More devices have not succeeded than the run allows: nothing more is
  // started; those in progress go on to their end. Once.
  virtual void halted(std::size_t failed, std::size_t limit) { (void)failed, (void)limit; }
  // The history could not take an attempt's record (the first time only; the
  // run goes on, and keeps trying for the later ones).
  virtual void history_not_kept(const site::AppendResult& why) { (void)why; }
  // The site's memory of its devices could not take what a device received
  // (the first time only; the run goes on).
  virtual void devices_not_kept(const site::StoreStatus& why) { (void)why; }
  // No maintenance window is open: nothing starts before opens. Once per opening.
  virtual void waiting_for_window(WallClock::time_point opens) { (void)opens; }
  // Nothing starts any more: the window closed or the persistence ended
  // (why); those in progress go on to their end. left: devices never
  // started for it, which settle as not started. Once.
  virtual void starting_ended(StartGate::State why, std::size_t left) { (void)why, (void)left; }
  // In a run that persists: the device could not be reached and is waited
  // for, tried again at next_try, or at once when it answers a search.
  virtual void waited_for(std::size_t device, WallClock::time_point next_try) { (void)device, (void)next_try; }
  // A known device that did not answer the search has answered one now, at
  // this address: it goes in line.
  virtual void answered_again(std::size_t device, const std::string& ip) { (void)device, (void)ip; }
  // The run is over: every device settled, or the run was stopped and what
  // was in flight has ended. The last call.
  virtual void run_over() {}

 protected:
  ~FleetObserver() = default;
};

}  // namespace fleet
