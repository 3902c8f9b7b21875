#pragma once
// How long a run still has to go, from how long the devices finished so far
// took. A device holds one of the run's `jobs` places while it is upgraded
// (its attempts); after that, with a reboot check, it waits outside them for
// its return. The devices still to come take the places as they free up, so
// the estimate plays that out with the average device: right when the devices
// go in waves (all started together) and when they are staggered, where a
// plain "elapsed / done x remaining" is far off at the start of a run.

#include <cstddef>
#include <optional>
#include <vector>

namespace cli {

struct Outlook {
  std::size_t jobs = 1;        // places: devices upgraded at once
  std::size_t finished = 0;    // devices finished so far: the estimate needs one
  double upgrade_s = 0;        // their average time in a place
  double after_s = 0;          // their average time from leaving it to the end (the reboot check)
  std::vector<double> held_s;  // each device in a place: how long it has held one so far
  std::size_t waiting = 0;     // devices still to take a place (in line, or waiting to try again)
  std::vector<double> rebooting_s;  // each device out of its place and not yet ended: how long since
};

// Seconds until the last device is expected to end; nothing before any
// device finished, or when none is left.
std::optional<double> time_left(const Outlook& outlook);

}  // namespace cli
