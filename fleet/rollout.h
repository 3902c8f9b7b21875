#pragma once
// A staged rollout: the targets in waves, each started only once every device
// of the one before has its outcome, and a halt once too many devices have
// not succeeded. Sizes are given as Ansible's serial gives them: a count, or a
// share of all the targets, the last repeated until every device is in a wave.

#include <cstddef>
#include <optional>
#include <vector>

namespace fleet {

// A number of devices, or a share of all the targets in percent.
struct DeviceCount {
  double value = 0;
  bool percent = false;

  // Of total targets: a share is rounded down, as Ansible does, but never to
  // nothing while there is a device left.
  std::size_t of(std::size_t total) const;
};

// How many devices may fail before a run halts: a count, or a share of all
// the targets rounded down (5 % of 10 is none: the first failure halts).
std::size_t failure_limit(const DeviceCount& limit, std::size_t targets);

// Where each wave ends (one past its last device, in the order of the
// targets): sizes in turn, the last repeated. No sizes: one wave of all.
std::vector<std::size_t> wave_ends(const std::vector<DeviceCount>& sizes, std::size_t targets);

// Why a run halted on its own.
struct Halt {
  std::size_t failed = 0;  // devices that had not succeeded when it halted
  std::size_t limit = 0;   // the most that were allowed
  bool operator==(const Halt&) const = default;
};

}  // namespace fleet
