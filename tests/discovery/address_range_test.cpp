// The ranges a search asks address by address: what is accepted, how a refusal
// reads, and which host addresses each range stands for.
#include "discovery/address_range.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using discovery::AddressRange;
using discovery::HostSpan;

std::uint32_t addr(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return ntohl(a.s_addr);
}

TEST(AddressRange, AcceptsStrictCidrAndSaysWhyItRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<AddressRange> range;
    std::vector<const char*> error_parts;  // each somewhere in the message
  };
  const Case cases[] = {
      {"192.168.7.0/24", AddressRange{addr("192.168.7.0"), 24}, {}},
      {"10.20.0.0/16", AddressRange{addr("10.20.0.0"), 16}, {}},
      {"10.20.30.40/32", AddressRange{addr("10.20.30.40"), 32}, {}},
      {"10.20.30.40/31", AddressRange{addr("10.20.30.40"), 31}, {}},
      {"127.0.0.0/24", AddressRange{addr("127.0.0.0"), 24}, {}},
      {"223.255.255.0/24", AddressRange{addr("223.255.255.0"), 24}, {}},
      // Host bits: refused, naming the range meant.
      {"192.168.7.20/24", std::nullopt, {"'192.168.7.20/24' has host bits set", "192.168.7.0/24"}},
      {"10.20.30.41/31", std::nullopt, {"host bits set", "10.20.30.40/31"}},
      // Larger than the limit, however written.
      {"10.0.0.0/15", std::nullopt, {"larger than a /16", "65,536", "split it"}},
      {"10.0.0.0/8", std::nullopt, {"larger than a /16"}},
      {"0.0.0.0/0", std::nullopt, {"larger than a /16"}},
      // No device lives there.
      {"224.0.0.0/24", std::nullopt, {"holds no device addresses"}},
      {"255.255.255.255/32", std::nullopt, {"holds no device addresses"}},
      {"0.0.0.0/24", std::nullopt, {"holds no device addresses"}},
      // A lone address: say how to write it.
      {"10.1.2.3", std::nullopt, {"is an address, not a range", "10.1.2.3/32"}},
      // Not the form at all.
      {"", std::nullopt, {"a.b.c.d/n"}},
      {"10.1.2.0/", std::nullopt, {"a.b.c.d/n"}},
      {"10.1.2.0/33", std::nullopt, {"a.b.c.d/n"}},
      {"10.1.2.0/024", std::nullopt, {"a.b.c.d/n"}},
      {"10.1.2.0/+24", std::nullopt, {"a.b.c.d/n"}},
      {"10.1.2.0/24 ", std::nullopt, {"a.b.c.d/n"}},
      {"10.1.2.0/2x", std::nullopt, {"a.b.c.d/n"}},
      {"10.1.2.0/24/24", std::nullopt, {"a.b.c.d/n"}},
      {"10.1.2/24", std::nullopt, {"a.b.c.d/n"}},
      {"010.1.2.0/24", std::nullopt, {"a.b.c.d/n"}},  // octal to some readers
      {"10.1.2.256/32", std::nullopt, {"a.b.c.d/n"}},
      {"lamps/24", std::nullopt, {"'lamps/24' is not an address range"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const discovery::ParsedRange parsed = discovery::parse_range(c.text);
    // Two empty optionals compare equal, so this one check serves accepted and refused rows alike.
    EXPECT_EQ(parsed.range, c.range);
    if (c.range) {
      EXPECT_EQ(parsed.error, "");
    }
    for (const char* part : c.error_parts) {
      EXPECT_NE(parsed.error.find(part), std::string::npos) << parsed.error;
    }
  }
}

TEST(AddressRange, HostsLeaveOutNetworkAndBroadcastWhereThePrefixHasThem) {
  struct Case {
    const char* range;
    const char* first;
    const char* last;
  };
  // A /30 at .8 covers .8 to .11 and loses both ends, leaving .9 and .10. A /31 and a /32 have no
  // network or broadcast address to spare, so every address in them is a host.
  const Case cases[] = {
      {"192.168.7.0/24", "192.168.7.1", "192.168.7.254"},
      {"10.20.0.0/16", "10.20.0.1", "10.20.255.254"},
      {"10.0.0.8/30", "10.0.0.9", "10.0.0.10"},
      {"10.0.0.8/31", "10.0.0.8", "10.0.0.9"},
      {"10.0.0.8/32", "10.0.0.8", "10.0.0.8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    // The optional is dereferenced unchecked, so each row must hold a range that parse_range
    // accepts.
    EXPECT_EQ(discovery::hosts_of(*discovery::parse_range(c.range).range), (HostSpan{addr(c.first), addr(c.last)}));
  }
  // 65,536 addresses less the network and the broadcast address.
  EXPECT_EQ(discovery::count_of({discovery::hosts_of(*discovery::parse_range("10.20.0.0/16").range)}), 65534u);
}

TEST(AddressRange, SeveralRangesAskEachAddressOnceInOrder) {
  // Parses each text and hands all the ranges over in one call, in the order given, so that
  // sorting and merging are left to hosts_of. The texts must be valid ranges.
  const auto spans = [](std::vector<const char*> texts) {
    std::vector<AddressRange> ranges;
    for (const char* t : texts) ranges.push_back(*discovery::parse_range(t).range);
    return discovery::hosts_of(ranges);
  };
  // Given out of order, one inside another, one repeated, one touching the next.
  const std::vector<HostSpan> merged =
      spans({"10.0.2.0/24", "10.0.0.0/23", "10.0.0.0/24", "10.0.2.0/24", "10.0.1.255/32", "10.0.2.255/32"});
  EXPECT_EQ(merged, (std::vector<HostSpan>{{addr("10.0.0.1"), addr("10.0.1.255")},
                                           {addr("10.0.2.1"), addr("10.0.2.255")}}));
  EXPECT_EQ(discovery::count_of(merged), 511u + 255u);
  // Neighbouring /24s keep each other's network and broadcast addresses out.
  EXPECT_EQ(discovery::count_of(spans({"10.0.0.0/24", "10.0.1.0/24"})), 2u * 254u);
  // Naming the vector type selects the overload for several ranges; no ranges give no spans.
  EXPECT_TRUE(discovery::hosts_of(std::vector<AddressRange>{}).empty());
}

TEST(AddressRange, TheHostsOutsideSomeSpansKeepTheirOrder) {
  const std::vector<HostSpan> spans{{10, 20}, {30, 40}};
  // Both ends of a span belong to it, so {12, 12} covers one host. In the unsorted row the covered
  // spans join into 11 to 13 and 18 to 32, which leaves 10, 14 to 17 and 33 to 40. The check after
  // the loop covers up to 0xFFFFFFFF, where stepping one past the end would wrap to 0 in 32 bits.
  const struct {
    std::vector<HostSpan> covered;
    std::vector<HostSpan> outside;
  } cases[] = {
      {{}, {{10, 20}, {30, 40}}},
      {{{0, 100}}, {}},
      {{{15, 35}}, {{10, 14}, {36, 40}}},
      {{{12, 12}, {18, 32}, {11, 13}}, {{10, 10}, {14, 17}, {33, 40}}},  // unsorted and overlapping
      {{{20, 30}}, {{10, 19}, {31, 40}}},
      {{{41, 50}, {0, 9}}, {{10, 20}, {30, 40}}},
  };
  for (const auto& c : cases) EXPECT_EQ(discovery::hosts_outside(spans, c.covered), c.outside);
  // The very top of the address space.
  EXPECT_EQ(discovery::hosts_outside({{0xFFFFFFF0u, 0xFFFFFFFEu}}, {{0xFFFFFFF0u, 0xFFFFFFFFu}}),
            std::vector<HostSpan>{});
}

}  // namespace
