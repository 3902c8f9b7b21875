#pragma once
// Why an address, or a list of addresses, cannot be used: in words.

#include <string>
#include <string_view>

#include "fleet/address_list.h"
#include "upgrade/device_address.h"

namespace cli {

// "'0.0.0.0' means this computer, not a device"; empty for none. The text is
// shown as a terminal may show it.
std::string address_problem_text(std::string_view text, AddressProblem problem);

// "line 2: '0.0.0.0' means this computer, not a device", "not a JSON array ...".
std::string address_list_problem_text(const fleet::AddressListProblem& problem);

}  // namespace cli
