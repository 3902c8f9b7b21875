/*
 * Checks a text as an IPv4 address and returns the reason to refuse it, or an empty string when no
 * check objects.
 */
#include "cli/device_address.h"

#include <arpa/inet.h>

#include <cstdint>

namespace cli {

std::string device_address_problem(std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  in_addr addr{};
  if (::inet_pton(AF_INET, std::string(text).c_str(), &addr) != 1) {
    return quoted + " is not an IPv4 address in dotted form, such as 192.168.1.20";
  }
  const std::uint32_t host = ntohl(addr.s_addr);
  if (host >> 24 == 0) return quoted + " means this computer, not a device";
  // Must come before the 0xF check, which this address also meets: 0xFFFFFFFF >> 28 is 0xF.
  if (host == 0xFFFFFFFFu) return quoted + " is the broadcast address, not a device";
  if (host >> 28 == 0xE) return quoted + " is a multicast address, not a device";
  if (host >> 28 == 0xF) return quoted + " is a reserved address, not a device";
  return {};
}

}  // namespace cli
