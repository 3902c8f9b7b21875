/*
 * Sorts a search's answers into devices to upgrade and refused ones; refused answers keep their
 * arrival order and their repeats.
 */
#include "fleet/targets.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>

namespace fleet {
namespace {

std::uint32_t host_order(const std::string& ip) {
  in_addr addr{};
  ::inet_pton(AF_INET, ip.c_str(), &addr);
  return ntohl(addr.s_addr);
}

}  // namespace

bool TargetList::add(Target target) {
  // The set keeps its own copy of the address, so target can be moved from afterwards.
  if (!ips_.insert(target.ip).second) return false;
  targets_.push_back(std::move(target));
  return true;
}

SearchTargets targets_of(const std::vector<discovery::FoundDevice>& answers) {
  SearchTargets out;
  TargetList list;
  for (const discovery::FoundDevice& answer : answers) {
    Target target{answer.ip, answer.id, answer.mac};
    if (const AddressProblem problem = device_address_problem(answer.ip); problem != AddressProblem::none) {
      out.refused.push_back({std::move(target), problem});
    } else {
      list.add(std::move(target));
    }
  }
  out.targets = list.take();
  std::stable_sort(out.targets.begin(), out.targets.end(),
                   [](const Target& a, const Target& b) { return host_order(a.ip) < host_order(b.ip); });
  return out;
}

}  // namespace fleet
