/*
 * Puts the typed reasons for refusing an address or a list of addresses into English. The list
 * version adds where the entry stands and leaves the address itself to address_problem_text().
 */
#include "cli/text/address_text.h"

#include "cli/text/printable.h"

namespace cli {

std::string address_problem_text(std::string_view text, AddressProblem problem) {
  // Width 0 sets no limit, so the text is quoted whole, with control characters and invalid bytes
  // turned into '?'.
  const std::string quoted = "'" + printable(text, 0) + "'";
  switch (problem) {
    case AddressProblem::none: return {};
    case AddressProblem::not_dotted: return quoted + " is not an IPv4 address in dotted form, such as 192.168.1.20";
    case AddressProblem::this_network: return quoted + " means this computer, not a device";
    case AddressProblem::broadcast: return quoted + " is the broadcast address, not a device";
    case AddressProblem::multicast: return quoted + " is a multicast address, not a device";
    case AddressProblem::reserved: return quoted + " is a reserved address, not a device";
  }
  // Reached only by a value outside the enum; without a default label a compiler can warn about an
  // enumerator left out.
  return {};
}

std::string address_list_problem_text(const fleet::AddressListProblem& problem) {
  using Kind = fleet::AddressListProblem::Kind;
  const std::string where = (problem.json ? "entry " : "line ") + std::to_string(problem.where);
  switch (problem.kind) {
    case Kind::none: return {};
    case Kind::not_a_json_array: return "not a JSON array of devices (as 'ketra search --json' prints)";
    case Kind::entry_without_ip: return where + " has no \"ip\" text";
    case Kind::bad_address: return where + ": " + address_problem_text(problem.text, problem.address);
    case Kind::too_large: return "larger than any list of devices";
    case Kind::unreadable: return "cannot be read";
  }
  return {};
}

}  // namespace cli
