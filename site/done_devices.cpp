#include "site/done_devices.h"

#include "site/device_index.h"
#include "site/history_filter.h"

namespace site {

DoneDevices find_done_devices(HistoryFile& journal, std::string_view image_sha256,
                              const std::vector<DeviceKey>& devices) {
  DoneDevices answer;
  answer.done.assign(devices.size(), false);
  if (devices.empty()) return answer;
  if ((answer.open_error = journal.open()) != 0) return answer;

  HistoryFilter same_image;
  same_image.image_sha256 = std::string(image_sha256);
  detail::DeviceIndex index(devices);
  std::vector<bool> decided(devices.size(), false);
  std::size_t open = devices.size();
  answer.read = journal.read_newest_first([&](const HistoryRecord& r) {
    if (r.reason == HistoryReason::not_started || !same_image.matches(r)) return true;
    index.for_each_match(r.ip, r.id, r.mac, [&](std::size_t i) {
      if (decided[i]) return;
      decided[i] = true;
      // Not back after its reboot: whatever it said, it is not done.
      answer.done[i] = r.succeeded();
      --open;
    });
    return open > 0;
  });
  return answer;
}

}  // namespace site
