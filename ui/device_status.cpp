/*
 * Reduces a device's detailed status to the one kind its row shows: the stage decides until it is
 * settled, then the engine's verdict on the outcome.
 */
#include "ui/device_status.h"

#include "fleet/verdict.h"

StatusKind status_kind(const DeviceStatus& status) {
  using Stage = DeviceStatus::Stage;
  switch (status.stage) {
    case Stage::waiting: return StatusKind::waiting;
    case Stage::retry_wait: return StatusKind::retrying;
    case Stage::connecting:
    case Stage::sending:
    case Stage::burning:
    case Stage::rebooting: return StatusKind::in_progress;
    case Stage::settled: break;
  }
  // Settled without an outcome has no verdict to show, so it counts as waiting.
  if (!status.outcome) return StatusKind::waiting;
  // The engine's one verdict, shown.
  switch (fleet::verdict_of(*status.outcome)) {
    case fleet::Verdict::succeeded: return StatusKind::success;
    case fleet::Verdict::failed: return StatusKind::failed;
    case fleet::Verdict::unknown: return StatusKind::unknown;
    case fleet::Verdict::not_back: return StatusKind::not_back;
    case fleet::Verdict::stopped: return StatusKind::stopped;
    case fleet::Verdict::not_started: return StatusKind::not_started;
  }
  // Reached only by a verdict value outside those named above.
  return StatusKind::failed;
}
