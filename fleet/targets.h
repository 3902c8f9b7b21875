#pragma once
// Which devices a run upgrades, and in what order. Each address once: a
// device named twice (on the command line and in a list, or answering a
// search twice) is upgraded once, its first mention kept. A search's answers
// are taken in address order, and those whose address names no device (the
// device answered with 0.0.0.0, say) are set apart, never sent anything.

#include <string>
#include <unordered_set>
#include <vector>

#include "discovery/found_devices.h"
#include "fleet/target.h"
#include "upgrade/device_address.h"

namespace fleet {

class TargetList {
 public:
  // False when the address is listed already (the first mention stays).
  bool add(Target target);
  const std::vector<Target>& targets() const { return targets_; }
  std::vector<Target> take() { return std::move(targets_); }

 private:
  std::unordered_set<std::string> ips_;
  std::vector<Target> targets_;
};

struct RefusedAnswer {
  Target target;
  AddressProblem problem = AddressProblem::none;
};

struct SearchTargets {
  std::vector<Target> targets;         // in address order, each address once
  std::vector<RefusedAnswer> refused;  // answers with no address of a device
};

SearchTargets targets_of(const std::vector<discovery::FoundDevice>& answers);

}  // namespace fleet
