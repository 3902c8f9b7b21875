#pragma once
// Where a run stands, counted once: the dialog's bar and summary box, its
// report, ketra's count line and its live view all print these numbers, so
// they can never disagree.

#include <cstddef>
#include <optional>

#include "fleet/device_choice.h"
#include "fleet/rollout.h"
#include "fleet/verdict.h"

namespace fleet {

struct RunCounts {
  std::size_t total = 0;    // the devices of the run
  std::size_t settled = 0;  // have their verdict
  // By verdict; their sum is settled.
  std::size_t succeeded = 0, failed = 0, unknown = 0, not_back = 0, stopped = 0, not_started = 0;
  // A staged rollout: the wave under way (from 0) of how many (0: none begun).
  std::size_t wave = 0, waves = 0;
  std::optional<Halt> halt;  // the run halted: too many devices did not succeed
  // Left out before it started (device_choice.h), never contacted: not part
  // of total. Those with no address a device can have did not succeed.
  std::size_t done_before = 0, excluded = 0, no_address = 0;

  void add(Verdict verdict);
  // Counts what the choice left out (its repeats aside, which are the same
  // devices again).
  void add_left_out(const DeviceChoice& choice);
  // Started and over: settled, less those never started.
  std::size_t done() const { return settled - not_started; }
  // Settled without success, those never started aside.
  std::size_t did_not_succeed() const { return failed + unknown + not_back + stopped; }
  // Every device of the run succeeded, and none was left out for want of an
  // address (those done before need nothing).
  bool all_succeeded() const { return succeeded == total && no_address == 0; }
  bool operator==(const RunCounts&) const = default;
};

}  // namespace fleet
