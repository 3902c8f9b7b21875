// The search's device list: one entry per distinct (id, ip, mac), compared
// exactly and case-sensitively, newest first, a repeat keeping its first place.
#include "cli/device_list.h"

#include <gtest/gtest.h>

namespace {

using cli::FoundDevice;

TEST(DeviceList, KeepsEachDistinctAnswerOnceNewestFirst) {
  cli::DeviceList list;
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

}  // namespace
