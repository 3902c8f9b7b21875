// Which devices a run takes from a search, and in what order.
#include <gtest/gtest.h>

#include "fleet/targets.h"

namespace {

TEST(Targets, ASearchGivesEachAddressOnceInAddressOrderAndSetsTheUnusableApart) {
  const std::vector<discovery::FoundDevice> answers = {
      {"c", "10.0.0.20", "cc"},
      {"a", "10.0.0.3", "aa"},
      {"a-again", "10.0.0.3", "aa"},  // the same address twice: upgraded once, first mention kept
      {"z", "0.0.0.0", "zz"},
      {"b", "9.255.0.1", "bb"},
      {"junk", "not an address", ""},
  };
  const fleet::SearchTargets t = fleet::targets_of(answers);
  ASSERT_EQ(t.targets.size(), 3u);
  EXPECT_EQ(t.targets[0], (fleet::Target{"9.255.0.1", "b", "bb"}));
  EXPECT_EQ(t.targets[1], (fleet::Target{"10.0.0.3", "a", "aa"}));
  EXPECT_EQ(t.targets[2], (fleet::Target{"10.0.0.20", "c", "cc"}));
  ASSERT_EQ(t.refused.size(), 2u);
  EXPECT_EQ(t.refused[0].problem, AddressProblem::this_network);
  EXPECT_EQ(t.refused[1].problem, AddressProblem::not_dotted);
}

// add() tells whether the address was new. A repeat is dropped whole: its id does not fill the gap
// left by the first mention.
TEST(Targets, AListKeepsTheFirstMentionOfEachAddress) {
  fleet::TargetList list;
  EXPECT_TRUE(list.add({"10.0.0.1", std::nullopt, std::nullopt}));
  EXPECT_TRUE(list.add({"10.0.0.2", "two", std::nullopt}));
  EXPECT_FALSE(list.add({"10.0.0.1", "one", "aa"}));
  ASSERT_EQ(list.targets().size(), 2u);
  EXPECT_FALSE(list.targets()[0].id);
}

}  // namespace
