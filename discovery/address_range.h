#pragma once
// Address ranges given as a.b.c.d/n, for a search that asks devices behind a
// router one by one: a broadcast does not cross a router, a request to each
// address does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace discovery {

// The largest range that is asked address by address: a /16, 65,534 hosts,
// about a minute at the default rate. Larger ones would take hours.
inline constexpr int LARGEST_RANGE_PREFIX = 16;

struct AddressRange {
  std::uint32_t network = 0;  // host byte order, host bits clear
  int prefix = 32;
  bool operator==(const AddressRange&) const = default;
};

struct ParsedRange {
  std::optional<AddressRange> range;
  std::string error;  // why text is refused, in words for the user
};

// Strictly a.b.c.d/n: four decimal parts without leading zeros, 0 <= n <= 32.
// Refused as well: host bits set (the message names the network meant),
// ranges larger than /LARGEST_RANGE_PREFIX, and ranges that hold no device
// addresses (0.0.0.0/8, multicast and reserved, 224.0.0.0 and above).
ParsedRange parse_range(std::string_view text);

// Inclusive, host byte order.
struct HostSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const HostSpan&) const = default;
};

// The host addresses of a range: without its network and broadcast addresses
// where the prefix leaves them (up to /30); a /31 or /32 as given.
HostSpan hosts_of(const AddressRange& range);

// The hosts of all ranges in ascending order, an address in several ranges
// once.
std::vector<HostSpan> hosts_of(const std::vector<AddressRange>& ranges);

std::uint64_t count_of(const std::vector<HostSpan>& spans);

// The hosts of spans (ascending, not overlapping, as hosts_of gives them)
// that none of covered holds (in any order; they may overlap).
std::vector<HostSpan> hosts_outside(const std::vector<HostSpan>& spans, std::vector<HostSpan> covered);

}  // namespace discovery
