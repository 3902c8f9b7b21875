#pragma once
// Where one device of a many-device upgrade stands, as its row's Status cell
// shows it: the latest of the run's events about it.

#include <optional>

#include "fleet/outcome.h"

struct DeviceStatus {
  enum class Stage {
    waiting,     // in line
    connecting,  // attempt
    sending,     // percent
    burning,     // percent
    retry_wait,  // last, next_attempt
    rebooting,   // told to reboot, waited for
    settled,     // outcome: final
  };
  Stage stage = Stage::waiting;
  int attempt = 1;
  int percent = 0;
  int next_attempt = 0;
  int attempts_allowed = 1;
  std::optional<fleet::AttemptOutcome> last;
  std::optional<fleet::DeviceOutcome> outcome;
};

// Whether a settled device did all that was asked of it: its success, and
// with the reboot check, its return.
bool device_succeeded(const fleet::DeviceOutcome& outcome, bool reboot_checked);
