// What ketra says of an address or a list it refuses: the reason, and the
// address as a terminal may show it.
#include <gtest/gtest.h>

#include "cli/text/address_text.h"

namespace {

TEST(AddressText, NamesTheAddressAndWhereItStands) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"10.1.2.3\n0.0.0.0\n", "line 2: '0.0.0.0' means this computer, not a device"},
      {"10.1.2.3 10.1.2.4\n", "line 1: '10.1.2.3 10.1.2.4' is not an IPv4 address in dotted form"},
      {R"([{"ip": "10.1.2.3"}, {"ip": "255.255.255.255"}])", "entry 2: '255.255.255.255' is the broadcast address"},
      {"224.0.0.9", "line 1: '224.0.0.9' is a multicast address"},
      {"250.0.0.9", "line 1: '250.0.0.9' is a reserved address"},
      {R"([{"id": "x"}])", "entry 1 has no \"ip\" text"},
      {"[1, 2", "not a JSON array of devices"},
      // An escape sequence in a list never reaches the terminal as one.
      {"\x1b]0;pwned\x07\n", "line 1: '?]0;pwned?' is not an IPv4 address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = cli::address_list_problem_text(fleet::parse_address_list(c.text).problem);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  }
}

}  // namespace
