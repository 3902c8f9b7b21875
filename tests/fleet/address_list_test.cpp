// The lists `ketra upgrade --from` reads, and which addresses are refused at
// all.
#include <gtest/gtest.h>

#include <sstream>

#include "fleet/address_list.h"
#include "upgrade/device_address.h"

namespace {

using fleet::AddressListProblem;
using fleet::Target;
using Kind = AddressListProblem::Kind;

TEST(DeviceAddress, RefusesWhatNamesNoSingleDevice) {
  const struct {
    // A std::string with a given length, so that the last case keeps its NUL: 8 characters of
    // address, the NUL and 4 more make 13. A check that stopped at the NUL would see a good
    // 10.0.0.1.
    std::string text;
    AddressProblem problem;
  } cases[] = {
      {"192.168.1.20", AddressProblem::none},
      {"10.0.0.1", AddressProblem::none},
      {"127.0.1.5", AddressProblem::none},
      {"223.255.255.254", AddressProblem::none},
      {"0.0.0.0", AddressProblem::this_network},
      {"0.1.2.3", AddressProblem::this_network},
      {"255.255.255.255", AddressProblem::broadcast},
      {"224.0.0.1", AddressProblem::multicast},
      {"239.255.255.255", AddressProblem::multicast},
      {"240.1.2.3", AddressProblem::reserved},
      {"1.2.3", AddressProblem::not_dotted},
      {"010.1.1.1", AddressProblem::not_dotted},
      {"localhost", AddressProblem::not_dotted},
      {"", AddressProblem::not_dotted},
      {std::string("10.0.0.1\0junk", 13), AddressProblem::not_dotted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(device_address_problem(c.text), c.problem);
  }
}

TEST(AddressList, ReadsTheSearchJsonAndPlainLists) {
  const struct {
    const char* name;
    std::string text;
    // A Target is written as ip, id, mac. An id that is not text, like the 7 in the first case, is
    // left unset and does not spoil the entry.
    std::vector<Target> targets;
  } cases[] = {
      {"search JSON",
       R"([{"id": "Lamp-1", "ip": "10.1.2.3", "mac": "aa"}, {"ip": "10.1.2.4", "id": 7}])",
       {{"10.1.2.3", "Lamp-1", "aa"}, {"10.1.2.4", std::nullopt, std::nullopt}}},
      {"JSON of texts", "  \n[\"10.1.2.3\", \"10.1.2.4\"]", {{"10.1.2.3", {}, {}}, {"10.1.2.4", {}, {}}}},
      {"empty JSON", "[]", {}},
      {"lines", "10.1.2.3\n  10.1.2.4\t\r\n\n# the east wing\n10.1.2.5",
       {{"10.1.2.3", {}, {}}, {"10.1.2.4", {}, {}}, {"10.1.2.5", {}, {}}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fleet::AddressList list = fleet::parse_address_list(c.text);
    EXPECT_TRUE(list.ok());
    EXPECT_EQ(list.targets, c.targets);
  }
}

TEST(AddressList, TheFirstBadEntryMakesTheListUnusableAndIsNamed) {
  const struct {
    std::string text;
    Kind kind;
    // Counted from 1, in lines for a plain list (a comment line counts, so the entry below one is
    // 2) and in elements for JSON. It is 0 when the JSON itself cannot be read and there is no
    // entry to name.
    std::size_t where;
    AddressProblem address;
  } cases[] = {
      {"10.1.2.3\n0.0.0.0\n", Kind::bad_address, 2, AddressProblem::this_network},
      {"10.1.2.3 10.1.2.4\n", Kind::bad_address, 1, AddressProblem::not_dotted},
      {"# a comment\n\x1b]0;pwned\x07\n", Kind::bad_address, 2, AddressProblem::not_dotted},
      {R"([{"ip": "10.1.2.3"}, {"ip": "255.255.255.255"}])", Kind::bad_address, 2, AddressProblem::broadcast},
      {R"([{"id": "x"}])", Kind::entry_without_ip, 1, AddressProblem::none},
      {R"([{"ip": 17}])", Kind::entry_without_ip, 1, AddressProblem::none},
      {R"(["10.1.2.3", null])", Kind::entry_without_ip, 2, AddressProblem::none},
      {"[1, 2", Kind::not_a_json_array, 0, AddressProblem::none},
      {R"({"ip": "10.1.2.3"})", Kind::bad_address, 1, AddressProblem::not_dotted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const fleet::AddressList list = fleet::parse_address_list(c.text);
    EXPECT_TRUE(list.targets.empty());
    EXPECT_EQ(list.problem.kind, c.kind);
    EXPECT_EQ(list.problem.where, c.where);
    EXPECT_EQ(list.problem.address, c.address);
  }
}

TEST(AddressList, AStreamFarLargerThanAnyListIsRefusedUnread) {
  // Endless blank lines: never a list of devices, however it ends.
  std::stringstream huge;
  // 64 MiB and 2 bytes of newlines. Blank lines are skipped by the parser, so only a limit on size
  // can refuse this text.
  huge << std::string((64u << 20) + 2, '\n');
  EXPECT_EQ(fleet::read_address_list(huge).problem.kind, Kind::too_large);
}

}  // namespace
