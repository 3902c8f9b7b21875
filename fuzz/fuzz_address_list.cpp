// The lists `ketra upgrade --from` reads: any text gives either devices whose
// every address names a device, or a refusal that says where, never both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fleet/address_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fleet::AddressList list = fleet::parse_address_list(text);
  using Kind = fleet::AddressListProblem::Kind;
  if (list.ok()) {
    for (const fleet::Target& t : list.targets) {
      if (device_address_problem(t.ip) != AddressProblem::none) std::abort();
    }
    return 0;
  }
  if (!list.targets.empty()) std::abort();
  switch (list.problem.kind) {
    case Kind::bad_address:
      if (list.problem.where == 0 || list.problem.address == AddressProblem::none) std::abort();
      if (device_address_problem(list.problem.text) != list.problem.address) std::abort();
      break;
    case Kind::entry_without_ip:
      if (list.problem.where == 0 || !list.problem.json) std::abort();
      break;
    default: break;
  }
  return 0;
}
