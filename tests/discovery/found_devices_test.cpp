// The search's device list: one entry per distinct (id, ip, mac), compared
// exactly and case-sensitively, newest first, a repeat keeping its first place.
#include "discovery/found_devices.h"

#include <gtest/gtest.h>

namespace {

using discovery::FoundDevice;

TEST(FoundDevices, KeepsEachDistinctAnswerOnceNewestFirst) {
  discovery::FoundDevices list;
  list.AddDevice("lamp", "10.0.0.2", "aa:bb");
  list.AddDevice("LAMP", "10.0.0.2", "aa:bb");  // id differs in case only
  list.AddDevice("lamp", "10.0.0.2", "aa:bb");  // exact repeat: no new entry, no move
  list.AddDevice("lamp", "10.0.0.2", "AA:BB");  // mac differs in case only
  list.AddDevice("lamp", "10.0.0.3", "aa:bb");
  list.AddDevice("", "", "");                   // absent items arrive empty
  list.AddDevice("", "", "");
  EXPECT_EQ(list.newest_first(), (std::vector<FoundDevice>{
                                     {"", "", ""},
                                     {"lamp", "10.0.0.3", "aa:bb"},
                                     {"lamp", "10.0.0.2", "AA:BB"},
                                     {"LAMP", "10.0.0.2", "aa:bb"},
                                     {"lamp", "10.0.0.2", "aa:bb"},
                                 }));
}

TEST(FoundDevices, ManyDistinctAnswersAreAllListedInArrivalOrder) {
  // Each answer costs one look-up: fifty thousand are taken as they come.
  discovery::FoundDevices list;
  constexpr int COUNT = 50000;
  for (int i = 0; i < COUNT; ++i) {
    const std::string id = "dev-" + std::to_string(i);
    list.AddDevice(id.c_str(), "10.0.0.1", "aa:bb");
    list.AddDevice(id.c_str(), "10.0.0.1", "aa:bb");
  }
  const std::vector<FoundDevice> found = list.newest_first();
  ASSERT_EQ(found.size(), static_cast<std::size_t>(COUNT));
  EXPECT_EQ(found.front().id, "dev-49999");
  EXPECT_EQ(found.back().id, "dev-0");
}

}  // namespace
