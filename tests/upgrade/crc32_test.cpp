#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "upgrade/crc32.h"
#include "upgrade/crc32_paths.h"

namespace {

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
}

// zlib inverts on entry and on exit, so ours from c equals ~zlib(~c): an
// independent implementation to hold every length and start value against.
TEST(Crc32, MatchesZlibWithTheInversionsUndone) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(1 << 16);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (std::size_t len : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1000}, data.size()}) {
    const std::uint32_t start = rng();
    const std::uint32_t zlib = ~static_cast<std::uint32_t>(
        crc32(~start & 0xFFFFFFFFu, data.data(), static_cast<uInt>(len)));
    EXPECT_EQ(Crc32Update(start, data.data(), static_cast<std::int32_t>(len)), zlib) << len;
  }
}

// Every fast path against the byte-at-a-time reference, over lengths around the
// block sizes of each path and every alignment of the start.
TEST(Crc32, EveryPathEqualsTheTableAtAnyLengthAndAlignment) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> buffer(4096 + 64);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());

  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (int i = 0; i < 200; ++i) lengths.push_back(rng() % 4097);

  for (std::size_t len : lengths) {
    const std::size_t offset = rng() % 64;
    const std::uint32_t start = (len % 3 == 0) ? 0 : rng();
    const std::uint8_t* p = buffer.data() + offset;
    const std::uint32_t expected = crc32_paths::by_table(start, p, len);
    ASSERT_EQ(crc32_paths::by_slicing8(start, p, len), expected) << "len " << len << " offset " << offset;
    if (crc32_paths::clmul_available()) {
      ASSERT_EQ(crc32_paths::by_clmul(start, p, len), expected) << "len " << len << " offset " << offset;
    }
    ASSERT_EQ(Crc32Update(start, p, static_cast<std::int32_t>(len)), expected) << len;
  }
}

}  // namespace
