#pragma once
// What was seen of one connection to one device, and the outcome it makes:
// the one rule of how an attempt ended, whoever watched it (the engine's
// attempt, or the dialog's upgrade of a single device).

#include <chrono>
#include <cstdint>
#include <optional>

#include "fleet/outcome.h"
#include "platform/socket.h"

namespace fleet {

struct AttemptFacts {
  // Connecting: how it went (ok once connected), and errno for no_socket.
  platform::ConnectResult connect = platform::ConnectResult::ok;
  int connect_errno = 0;
  bool interrupted = false;  // called off by us
  Phase phase = Phase::connecting;  // the last stage reached: sending once connected, burning once reported
  bool reported_all_sent = false;   // the device said Sending 100 %
  bool sent_all = false;            // everything went into the socket
  std::optional<bool> result;       // the device's result: true success, false failure
  std::optional<RebootSent> reboot;
  // How the connection ended, when it did before a result.
  bool stalled = false;
  bool reset = false;            // the device threw away what it had not read
  int unacknowledged_at_end = 0;  // bytes its side had not taken in
  // Bytes of data the device acknowledged over the whole connection, when the
  // kernel could say, and how many the image is (trailer and body sent).
  std::optional<std::uint64_t> acknowledged_at_end;
  std::uint64_t image_bytes = 0;
  std::chrono::milliseconds stall_timeout{0};
};

// Whether the device has the whole image, which decides that it is never sent
// again: it says so (burning, or all of it received), it acknowledged every
// byte of it (a reset afterwards does not take that back), or everything sent
// went out and its side took all of it in without throwing any away.
bool had_whole_image(const AttemptFacts& facts);

AttemptOutcome outcome_of(const AttemptFacts& facts);

}  // namespace fleet
