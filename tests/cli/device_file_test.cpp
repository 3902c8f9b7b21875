// The lists `ketra upgrade --from` reads, and which addresses ketra refuses to
// connect to at all.
#include <gtest/gtest.h>

#include "cli/device_address.h"
#include "cli/device_file.h"

namespace {

using cli::ListedDevice;

// Feeds tables of texts to the address check and to the list parser, both called in-process. The
// check answers with a problem text, empty when the address is accepted. The parser returns
// devices and an error together, and the cases hold it to never giving both: a readable list
// leaves the error empty, and a bad entry leaves no device.
TEST(DeviceAddress, RefusesWhatNamesNoSingleDevice) {
  const struct {
    const char* text;
    const char* says;  // empty: accepted
  } cases[] = {
      {"192.168.1.20", ""},
      {"10.0.0.1", ""},
      {"127.0.1.5", ""},
      {"0.0.0.0", "this computer"},
      {"0.1.2.3", "this computer"},
      {"255.255.255.255", "broadcast"},
      {"224.0.0.1", "multicast"},
      {"240.1.2.3", "reserved"},
      {"1.2.3", "not an IPv4 address"},
      {"010.1.1.1", "not an IPv4 address"},
      {"localhost", "not an IPv4 address"},
      {"", "not an IPv4 address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string problem = cli::device_address_problem(c.text);
    if (!*c.says) {
      EXPECT_EQ(problem, "");
    } else {
      // The reason and the quoted input are both required, so a refusal that does not name its
      // address fails; for the empty text the quoted part is ''.
      EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
      EXPECT_NE(problem.find(std::string("'") + c.text + "'"), std::string::npos) << problem;
    }
  }
}

// White space before the bracket does not hide JSON, and an id that is no text, like 7, is dropped
// while its address stays.
TEST(DeviceFile, ReadsTheSearchJsonAndPlainLists) {
  const struct {
    const char* name;
    std::string text;
    std::vector<ListedDevice> devices;
  } cases[] = {
      {"search JSON",
       R"([{"id": "Lamp-1", "ip": "10.1.2.3", "mac": "aa"}, {"ip": "10.1.2.4", "id": 7}])",
       {{"10.1.2.3", "Lamp-1"}, {"10.1.2.4", std::nullopt}}},
      {"JSON of texts", "  \n[\"10.1.2.3\", \"10.1.2.4\"]", {{"10.1.2.3", std::nullopt}, {"10.1.2.4", std::nullopt}}},
      {"empty JSON", "[]", {}},
      {"lines", "10.1.2.3\n  10.1.2.4\t\r\n\n# the east wing\n10.1.2.5", {{"10.1.2.3", {}}, {"10.1.2.4", {}}, {"10.1.2.5", {}}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cli::DeviceFile file = cli::parse_device_file(c.text);
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.devices, c.devices);
  }
}

// Good entries before the bad one are lost too. Lines and JSON entries both count from 1. A lone
// object is read as a line of a plain list, hence its address message.
TEST(DeviceFile, TheFirstBadEntryMakesTheListUnusableAndIsNamed) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"10.1.2.3\n0.0.0.0\n", "line 2: '0.0.0.0' means this computer"},
      {"10.1.2.3 10.1.2.4\n", "line 1: '10.1.2.3 10.1.2.4' is not an IPv4 address"},
      {R"([{"ip": "10.1.2.3"}, {"ip": "255.255.255.255"}])", "entry 2: '255.255.255.255' is the broadcast"},
      {R"([{"id": "x"}])", "entry 1 has no \"ip\" text"},
      {R"([{"ip": 17}])", "entry 1 has no \"ip\" text"},
      {"[1, 2", "not a JSON array"},
      {R"({"ip": "10.1.2.3"})", "'{\"ip\": \"10.1.2.3\"}' is not an IPv4 address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const cli::DeviceFile file = cli::parse_device_file(c.text);
    EXPECT_TRUE(file.devices.empty());
    EXPECT_NE(file.error.find(c.says), std::string::npos) << file.error;
  }
}

}  // namespace
