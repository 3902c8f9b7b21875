#pragma once
// One try at upgrading one device, as the batch sees it: it runs to its end on
// the thread that called run(), and can be called off from any other thread.
// UpgradeAttempt is the real one; the batch's tests use stand-ins.

#include "fleet/outcome.h"

namespace fleet {

class DeviceAttempt {
 public:
  virtual ~DeviceAttempt() = default;
  // The whole attempt; returns when it is over. Called once.
  virtual AttemptOutcome run() = 0;
  // Ends the attempt soon: an open connection is dropped, one being made is
  // called off. Any thread, any time, also before run().
  virtual void interrupt() = 0;
};

}  // namespace fleet
