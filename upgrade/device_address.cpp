#include "upgrade/device_address.h"

#include <arpa/inet.h>

#include <cstdint>
#include <string>

AddressProblem device_address_problem(std::string_view text) {
  // A NUL would end the text early for the parser: "1.2.3.4\0junk" is no address.
  if (text.find('\0') != std::string_view::npos) return AddressProblem::not_dotted;
  in_addr addr{};
  if (::inet_pton(AF_INET, std::string(text).c_str(), &addr) != 1) return AddressProblem::not_dotted;
  const std::uint32_t host = ntohl(addr.s_addr);
  if (host >> 24 == 0) return AddressProblem::this_network;
  if (host == 0xFFFFFFFFu) return AddressProblem::broadcast;
  if (host >> 28 == 0xE) return AddressProblem::multicast;
  if (host >> 28 == 0xF) return AddressProblem::reserved;
  return AddressProblem::none;
}
