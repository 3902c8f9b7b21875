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
  // The device has the whole image, by its word or by what it acknowledged:
  // cutting it may leave it writing. For the attempt under way.
  bool has_image = false;
  // What the device itself reported of how it ended (true: success), before
  // the attempt is over, and the last stage it reported (sending or burning;
  // waiting: none yet), which percent is the position of.
  std::optional<bool> reported;
  Stage said = Stage::waiting;
};

// What a row's status is at a glance, which its icon and first word show.
enum class StatusKind {
  waiting,      // in line
  in_progress,  // connecting, sending, burning, rebooting
  retrying,     // waiting to try again
  success,
  failed,       // the device said so, or it never got the whole image
  unknown,      // it got the whole image, then went before saying how it ended
  not_back,     // a success, but it did not answer again after its reboot
  stopped,      // the run was stopped or cut while it was under way
  not_started,  // the run ended before its turn
  missing,      // a known device of the site that did not answer the last search
};
StatusKind status_kind(const DeviceStatus& status);
