/*
 * Parses ranges written as a.b.c.d/n and does arithmetic on the hosts they hold. Addresses are
 * kept as 32-bit numbers in host byte order, so they compare and count naturally, and spans
 * include both ends. The checks in parse_range establish what the later steps lean on: a network
 * without host bits, below 224.0.0.0. Ranges become sorted, merged spans in hosts_of, from which
 * hosts_outside can cut others and which count_of can total.
 */
#include "discovery/address_range.h"

#include <arpa/inet.h>

#include <algorithm>

namespace discovery {
namespace {

std::string dotted(std::uint32_t address) {
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. For 24 the shift
// is 8, giving 0xFFFFFF00.
std::uint32_t mask_of(int prefix) { return prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix); }

// 0..32 in plain decimal: no sign, no leading zero, no blanks.
std::optional<int> prefix_of(std::string_view text) {
  // Two characters at most keeps the value below 100, so the sum cannot overflow; 33 to 99 are
  // turned away at the end.
  if (text.empty() || text.size() > 2) return std::nullopt;
  if (text.size() == 2 && text[0] == '0') return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 32) return std::nullopt;
  return value;
}

}  // namespace

// Returns either a range or a message, and reports the first check that fails.
ParsedRange parse_range(std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  const auto form_error = [&] {
    return ParsedRange{std::nullopt, quoted + " is not an address range; write it as a.b.c.d/n, such as "
                                              "192.168.7.0/24 (n from 0 to 32)"};
  };
  // Splits at the first slash; a second one ends up in the prefix text, where it is rejected as a
  // non-digit.
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    in_addr lone{};
    // A lone address is still refused; parsing it merely earns a more helpful message. inet_pton
    // needs a terminated string, which a string_view does not promise, hence the copy.
    if (::inet_pton(AF_INET, std::string(text).c_str(), &lone) == 1) {
      return {std::nullopt, quoted + " is an address, not a range; write " + std::string(text) +
                                "/32 to ask that one address"};
    }
    return form_error();
  }
  in_addr address{};
  const std::optional<int> prefix = prefix_of(text.substr(slash + 1));
  if (::inet_pton(AF_INET, std::string(text.substr(0, slash)).c_str(), &address) != 1 || !prefix) {
    return form_error();
  }
  const std::uint32_t host_order = ntohl(address.s_addr);
  const std::uint32_t network = host_order & mask_of(*prefix);
  if (network != host_order) {
    return {std::nullopt, quoted + " has host bits set; the range it falls in is " + dotted(network) + "/" +
                              std::to_string(*prefix)};
  }
  // A smaller prefix means a larger range, hence the less-than.
  if (*prefix < LARGEST_RANGE_PREFIX) {
    return {std::nullopt, quoted + " is larger than a /" + std::to_string(LARGEST_RANGE_PREFIX) +
                              " (65,536 addresses), the largest range asked address by address; "
                              "split it into /" + std::to_string(LARGEST_RANGE_PREFIX) + " ranges"};
  }
  // Looking at the network's first octet is enough: a range of at most 65,536 aligned addresses
  // cannot cross into another one.
  const std::uint32_t first_octet = network >> 24;
  if (first_octet == 0 || first_octet >= 224) {
    return {std::nullopt, quoted + " holds no device addresses (0.0.0.0/8, multicast and reserved "
                              "addresses cannot be asked)"};
  }
  return {AddressRange{network, *prefix}, {}};
}

HostSpan hosts_of(const AddressRange& range) {
  const std::uint32_t last = range.network | ~mask_of(range.prefix);
  if (range.prefix >= 31) return {range.network, last};
  return {range.network + 1, last - 1};
}

std::vector<HostSpan> hosts_of(const std::vector<AddressRange>& ranges) {
  std::vector<HostSpan> spans;
  for (const AddressRange& r : ranges) spans.push_back(hosts_of(r));
  std::sort(spans.begin(), spans.end(), [](const HostSpan& a, const HostSpan& b) { return a.first < b.first; });
  std::vector<HostSpan> merged;
  for (const HostSpan& s : spans) {
    // Overlapping or adjacent: one span (no range reaches 255.255.255.255, so
    // last + 1 cannot wrap).
    if (!merged.empty() && s.first <= merged.back().last + 1) {
      // The maximum matters when a small range lies inside a larger one: the end must not move
      // back.
      merged.back().last = std::max(merged.back().last, s.last);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

// Takes covered by value to sort its own copy; its spans may overlap. Results follow the order of
// spans. Cutting 10..20 out of 1..254 leaves 1..9 and 21..254.
std::vector<HostSpan> hosts_outside(const std::vector<HostSpan>& spans, std::vector<HostSpan> covered) {
  std::sort(covered.begin(), covered.end(), [](const HostSpan& a, const HostSpan& b) { return a.first < b.first; });
  std::vector<HostSpan> out;
  for (const HostSpan& span : spans) {
    std::uint64_t from = span.first;  // the first host not yet placed; 64 bits, so it may pass the last
    for (const HostSpan& c : covered) {
      if (from > span.last) break;
      // Skips spans that end before the current position, such as one nested in an earlier span,
      // and those beyond this span.
      if (c.last < from || c.first > span.last) continue;
      // Since c.first is greater than from here, it is at least 1 and the subtraction cannot wrap.
      if (c.first > from) out.push_back({static_cast<std::uint32_t>(from), c.first - 1});
      from = std::max<std::uint64_t>(from, std::uint64_t{c.last} + 1);
    }
    if (from <= span.last) out.push_back({static_cast<std::uint32_t>(from), span.last});
  }
  return out;
}

std::uint64_t count_of(const std::vector<HostSpan>& spans) {
  std::uint64_t n = 0;
  // Widened before the arithmetic, so even the full 32-bit space counts correctly. Overlapping
  // spans would be counted twice, so merge them first.
  for (const HostSpan& s : spans) n += std::uint64_t{s.last} - s.first + 1;
  return n;
}

}  // namespace discovery
