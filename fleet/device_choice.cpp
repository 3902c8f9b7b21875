#include "fleet/device_choice.h"

#include <algorithm>
#include <unordered_set>

#include "site/done_devices.h"

namespace fleet {

bool named_by(const std::vector<std::string>& names, const Target& t) {
  return std::any_of(names.begin(), names.end(), [&t](const std::string& n) {
    return n == t.ip || (t.id && n == *t.id) || (t.mac && n == *t.mac);
  });
}

std::size_t DeviceChoice::count(LeftOutWhy why) const {
  return static_cast<std::size_t>(
      std::count_if(left_out.begin(), left_out.end(), [why](const LeftOut& l) { return l.why == why; }));
}

DeviceChoice choose_devices(const ChoiceRequest& request) {
  DeviceChoice choice;
  std::unordered_set<std::string> addresses;
  for (std::size_t i = 0; i < request.named.size(); ++i) {
    const Target& t = request.named[i];
    // The one rule decides, for a typed address as for a device's answer.
    if (const AddressProblem problem = device_address_problem(t.ip); problem != AddressProblem::none) {
      choice.left_out.push_back({i, LeftOutWhy::no_address, problem});
    } else if (!addresses.insert(t.ip).second) {
      choice.left_out.push_back({i, LeftOutWhy::repeated});
    } else if (named_by(request.exclude, t)) {
      choice.left_out.push_back({i, LeftOutWhy::excluded});
    } else {
      choice.targets.push_back(t);
      choice.index.push_back(i);
    }
  }
  if (!request.skip_done || choice.targets.empty()) return choice;

  site::HistoryFile journal(request.skip_done->journal_path);
  std::vector<site::DeviceKey> keys;
  keys.reserve(choice.targets.size());
  for (const Target& t : choice.targets) keys.push_back({t.ip, t.id, t.mac});
  const site::DoneDevices done = find_done_devices(journal, request.skip_done->image_sha256, keys);
  choice.history_error = done.open_error ? done.open_error : done.read.error;
  choice.history_counts = done.read.counts;
  if (choice.history_error != 0) return choice;

  std::vector<Target> left;
  std::vector<std::size_t> left_index;
  for (std::size_t k = 0; k < choice.targets.size(); ++k) {
    if (done.done[k]) {
      choice.left_out.push_back({choice.index[k], LeftOutWhy::done_before});
      continue;
    }
    left.push_back(std::move(choice.targets[k]));
    left_index.push_back(choice.index[k]);
  }
  choice.targets = std::move(left);
  choice.index = std::move(left_index);
  std::stable_sort(choice.left_out.begin(), choice.left_out.end(),
                   [](const LeftOut& a, const LeftOut& b) { return a.index < b.index; });
  return choice;
}

}  // namespace fleet
