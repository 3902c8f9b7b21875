#pragma once
// One try at upgrading one device, as the batch sees it: it runs to its end on
// the thread that called run(), and can be called off from any other thread.
// DeviceUpgrade is the real one; the batch's tests use stand-ins.

#include <chrono>
#include <optional>
#include <string>

#include "cli/device_outcome.h"

namespace cli {

// When a device was told to reboot, for the check that it came back.
struct RebootSent {
  std::chrono::steady_clock::time_point at;
  // The device hung up after the command (rather than ketra giving up waiting
  // for it to): a sign that the reboot took effect.
  bool closed_by_device = false;
};

struct AttemptOutcome {
  DeviceOutcome::Result result = DeviceOutcome::Result::error;
  std::string detail;
  // An error that another try may get past: no connection, a connection cut,
  // a device gone quiet. Never a reported failure, never an interruption.
  bool worth_retrying = false;
  // Called off by interrupt() before the device was done.
  bool interrupted = false;
  std::optional<RebootSent> reboot;

  static AttemptOutcome success(std::string detail) { return make(DeviceOutcome::Result::success, std::move(detail)); }
  static AttemptOutcome failure(std::string detail) { return make(DeviceOutcome::Result::failure, std::move(detail)); }
  // An error; retry says whether another attempt may get past it.
  static AttemptOutcome error(std::string detail, bool retry) {
    AttemptOutcome o = make(DeviceOutcome::Result::error, std::move(detail));
    o.worth_retrying = retry;
    return o;
  }
  static AttemptOutcome cut_short(std::string detail) {
    AttemptOutcome o = make(DeviceOutcome::Result::error, std::move(detail));
    o.interrupted = true;
    return o;
  }

 private:
  static AttemptOutcome make(DeviceOutcome::Result result, std::string detail) {
    AttemptOutcome o;
    o.result = result;
    o.detail = std::move(detail);
    return o;
  }
};

class DeviceAttempt {
 public:
  virtual ~DeviceAttempt() = default;
  // The whole attempt; returns when it is over. Called once.
  virtual AttemptOutcome run() = 0;
  // Ends the attempt soon: an open connection is dropped, one being made is
  // called off. Any thread, any time, also before run().
  virtual void interrupt() = 0;
};

}  // namespace cli
