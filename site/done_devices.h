#pragma once
// For `upgrade --skip-done`: which devices already run this image, as far as
// the history knows. A device is done when the last record about it with this
// image (the same SHA-256) is a success that, where its return after the
// reboot was checked, came back; a later failure or error with the same image
// undoes that. Records of devices that were never started (the run
// was stopped before their turn) say nothing about the device and are passed
// over. One pass over the journal, newest first, ending as soon as every
// device is decided; memory in proportion to the devices, not the journal.

#include <string_view>
#include <vector>

#include "site/device_identity.h"
#include "site/history_reader.h"

namespace site {

struct DoneDevices {
  std::vector<bool> done;  // one per device asked about, in the same order
  int open_error = 0;      // errno when the journal could not be opened (done is then all false)
  HistoryRead read;        // its error and counts; the counts cover only what was read before all were decided
};

// image_sha256: hex digits, in either case.
DoneDevices find_done_devices(HistoryFile& journal, std::string_view image_sha256,
                              const std::vector<DeviceKey>& devices);

}  // namespace site
