/*
 * Reduces a device's outcome to one verdict, to that verdict's name, and to whether the device
 * held the whole image. The functions keep no state and read only their argument. A value outside
 * the enums falls past the switches and counts as failed, or as not received.
 */
#include "fleet/verdict.h"

namespace fleet {

Verdict verdict_of(const DeviceOutcome& o) {
  if (o.reason == Reason::not_started) return Verdict::not_started;
  switch (o.result) {
    case Result::success:
      // Without a check, or without a reboot, the device's word is enough.
      if (!o.reboot_checked || !o.reboot_sent) return Verdict::succeeded;
      if (!o.returned) return Verdict::stopped;  // the wait for it was cut short
      // With result success, the check on and the reboot sent, back == false gives not_back, not
      // failed.
      return o.returned->back ? Verdict::succeeded : Verdict::not_back;
    case Result::failure: return Verdict::failed;
    case Result::unknown: return Verdict::unknown;
    case Result::error: return o.interrupted() ? Verdict::stopped : Verdict::failed;
  }
  return Verdict::failed;
}

bool received_whole_image(const DeviceOutcome& o) {
  if (o.attempts == 0) return false;
  switch (o.result) {
    case Result::success:
    case Result::unknown: return true;
    // A failure reported while the phase was still sending gives false.
    case Result::failure: return o.phase == Phase::burning;
    case Result::error: return o.reason == Reason::interrupted_after_image;
  }
  return false;
}

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::succeeded: return "succeeded";
    case Verdict::failed: return "failed";
    case Verdict::unknown: return "unknown";
    case Verdict::not_back: return "not_back";
    case Verdict::stopped: return "stopped";
    case Verdict::not_started: return "not_started";
  }
  return "failed";
}

}  // namespace fleet
