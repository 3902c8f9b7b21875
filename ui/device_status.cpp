#include "ui/device_status.h"

bool device_succeeded(const fleet::DeviceOutcome& outcome, bool reboot_checked) {
  if (outcome.result != fleet::Result::success) return false;
  return !reboot_checked || !outcome.reboot_sent || (outcome.returned && outcome.returned->back);
}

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
  if (!status.outcome) return StatusKind::waiting;
  const fleet::DeviceOutcome& o = *status.outcome;
  if (o.reason == fleet::Reason::not_started) return StatusKind::not_started;
  switch (o.result) {
    case fleet::Result::success:
      return o.reboot_sent && o.returned && !o.returned->back ? StatusKind::not_back : StatusKind::success;
    case fleet::Result::failure: return StatusKind::failed;
    case fleet::Result::unknown: return StatusKind::unknown;
    case fleet::Result::error: return o.interrupted() ? StatusKind::stopped : StatusKind::failed;
  }
  return StatusKind::failed;
}
