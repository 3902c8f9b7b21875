#pragma once
// When a device has gone quiet: nothing came from it and nothing of the image
// moved towards it for longer than a bound. One watch per connection. Any
// thread notes life (the receive thread a status record, the sending thread a
// piece of the body taken by the socket); the receive thread asks whether the
// bound has passed, and looks at what the device acknowledged before it does.

#include <atomic>
#include <cstdint>

#include "platform/socket.h"

class StallWatch {
 public:
  StallWatch() { alive(); }

  // The device showed life just now.
  void alive();

  // Notes life when the device has acknowledged more of what was sent since the
  // last look: a device that reads slowly keeps acknowledging, even while the
  // socket's buffers are too full to take a whole piece of the body.
  void look_at_acknowledged(platform::Socket s);

  // Nothing for longer than bound_ms.
  bool quiet_for_longer_than(std::int64_t bound_ms) const;

 private:
  std::atomic<std::int64_t> last_alive_ms_{0};
  std::atomic<std::uint64_t> acknowledged_{0};
};
