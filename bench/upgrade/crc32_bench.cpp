// CRC-32 throughput over 256 MiB, next to a plain read of the same buffer, in
// turns, best of several rounds: prints GB/s of Crc32Update (ISA-L), of zlib
// and of the byte table beside it, and "ratio crc32_vs_memread <v>" for the
// code the tool runs.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "tests/support/crc32_reference.h"
#include "upgrade/crc32.h"

namespace {

constexpr std::size_t SIZE = 256u << 20;
constexpr int ROUNDS = 5;

template <class Pass>
double seconds(Pass&& pass) {
  const auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double gbps(double s) { return SIZE / s / 1e9; }

}  // namespace

int main() {
  std::vector<std::uint64_t> words(SIZE / 8);
  std::mt19937_64 rng(1);
  for (auto& w : words) w = rng();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());

  volatile std::uint64_t sink = 0;
  auto memread = [&] {
    // Four independent sums so that the read, not the adds, sets the pace.
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    for (std::size_t i = 0; i < words.size(); i += 4) {
      a += words[i];
      b ^= words[i + 1];
      c += words[i + 2];
      d ^= words[i + 3];
    }
    sink = sink + (a ^ b ^ c ^ d);
  };
  std::uint32_t expected = 0;
  auto update = [&] {
    const std::uint32_t crc = Crc32Update(0, bytes, static_cast<std::int32_t>(SIZE - 1));
    sink = sink + crc;
    expected = crc;
  };

  double best_read = 1e9, best_crc = 1e9;
  for (int round = 0; round < ROUNDS; ++round) {
    best_read = std::min(best_read, seconds(memread));
    best_crc = std::min(best_crc, seconds(update));
  }

  double best_zlib = 1e9;
  for (int round = 0; round < 2; ++round) {
    std::uint32_t z = 0;
    best_zlib = std::min(best_zlib, seconds([&] {
      // zlib inverts on entry and exit; undoing both gives this variant.
      z = ~static_cast<std::uint32_t>(crc32(0xFFFFFFFFul, bytes, static_cast<uInt>(SIZE - 1)));
    }));
    if (z != expected) std::printf("zlib disagrees: %08x vs %08x\n", z, expected);
  }
  std::uint32_t t = 0;
  const double table = seconds([&] { t = test_support::crc32_by_table(0, bytes, SIZE - 1); });
  if (t != expected) std::printf("the table disagrees: %08x vs %08x\n", t, expected);

  std::printf("memread        %6.2f GB/s\n", gbps(best_read));
  std::printf("Crc32Update    %6.2f GB/s (ISA-L crc32_gzip_refl)\n", gbps(best_crc));
  std::printf("zlib crc32     %6.2f GB/s\n", gbps(best_zlib));
  std::printf("crc32 table    %6.2f GB/s\n", gbps(table));
  std::printf("ratio crc32_vs_memread %.3f\n", best_read / best_crc);
  return 0;
}
