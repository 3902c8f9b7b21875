#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <random>
#include <vector>

#include "tests/support/crc32_reference.h"
#include "upgrade/crc32.h"

namespace {

using test_support::crc32_by_table;

TEST(Crc32, KnownValuesWithoutInversion) {
  EXPECT_EQ(Crc32Update(0, "abc", 3), 0xCA6598D0u);
  // The usual check value of CRC-32 is this variant with inversion on both ends.
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  // Running in pieces gives the same as running at once.
  EXPECT_EQ(Crc32Update(Crc32Update(0, "a", 1), "bc", 2), 0xCA6598D0u);
}

TEST(Crc32, NothingToProcessReturnsTheStartValue) {
  const char data[] = "abc";
  for (std::int32_t len : {0, -1, -3, INT32_MIN}) {
    EXPECT_EQ(Crc32Update(0, data, len), 0u) << len;
    EXPECT_EQ(Crc32Update(0x12345678u, data, len), 0x12345678u) << len;
  }
  EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 10), 0x12345678u);
}

// The library's code takes different paths by length (folding blocks, tails)
// and by where the data starts: every length up to 4096 at a random offset
// and start value must equal one table lookup per byte.
TEST(Crc32, EqualsTheTableAtEveryLengthAndAnyAlignment) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> buffer(4096 + 64);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());

  for (std::size_t len = 0; len <= 4096; ++len) {
    const std::size_t offset = rng() % 64;
    const std::uint32_t start = (len % 3 == 0) ? 0 : rng();
    const std::uint8_t* p = buffer.data() + offset;
    ASSERT_EQ(Crc32Update(start, p, static_cast<std::int32_t>(len)), crc32_by_table(start, p, len))
        << "len " << len << " offset " << offset << " start " << start;
  }
}

// zlib inverts on entry and on exit, so ours from c equals ~zlib(~c): a second,
// independent implementation for lengths well beyond the table's sweep.
TEST(Crc32, MatchesZlibWithTheInversionsUndone) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(1 << 20);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (std::size_t len : {std::size_t{65536}, std::size_t{65537}, std::size_t{999999}, data.size()}) {
    const std::uint32_t start = rng();
    const std::uint32_t zlib = ~static_cast<std::uint32_t>(
        crc32(~start & 0xFFFFFFFFu, data.data(), static_cast<uInt>(len)));
    EXPECT_EQ(Crc32Update(start, data.data(), static_cast<std::int32_t>(len)), zlib) << len;
  }
}

}  // namespace
