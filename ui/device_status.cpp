#include "ui/device_status.h"

bool device_succeeded(const fleet::DeviceOutcome& outcome, bool reboot_checked) {
  if (outcome.result != fleet::Result::success) return false;
  return !reboot_checked || !outcome.reboot_sent || (outcome.returned && outcome.returned->back);
}
