// CRC-32 throughput over 256 MiB, next to a plain read of the same buffer, in
// turns, best of several rounds: prints GB/s of every path and
// "ratio crc32_vs_memread <v>" for the path Crc32Update takes.

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "upgrade/crc32.h"
#include "upgrade/crc32_paths.h"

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
    const std::uint32_t crc = Crc32Update(0, bytes, static_cast<std::int32_t>(SIZE - 1)) ;
    sink = sink + crc;
    expected = crc;
  };

  double best_read = 1e9, best_crc = 1e9;
  for (int round = 0; round < ROUNDS; ++round) {
    best_read = std::min(best_read, seconds(memread));
    best_crc = std::min(best_crc, seconds(update));
  }

  double best_slicing = 1e9, best_clmul = 1e9, best_zlib = 1e9;
  for (int round = 0; round < 2; ++round) {
    best_slicing = std::min(best_slicing, seconds([&] { sink = sink + crc32_paths::by_slicing8(0, bytes, SIZE - 1); }));
    if (crc32_paths::clmul_available())
      best_clmul = std::min(best_clmul, seconds([&] { sink = sink + crc32_paths::by_clmul(0, bytes, SIZE - 1); }));
    std::uint32_t z = 0;
    best_zlib = std::min(best_zlib, seconds([&] {
      // zlib inverts on entry and exit; undoing both gives this variant.
      z = ~static_cast<std::uint32_t>(crc32(0xFFFFFFFFul, bytes, static_cast<uInt>(SIZE - 1)));
    }));
    if (z != expected) std::printf("zlib disagrees: %08x vs %08x\n", z, expected);
  }
  const double table = seconds([&] { sink = sink + crc32_paths::by_table(0, bytes, SIZE - 1); });

  std::printf("memread        %6.2f GB/s\n", gbps(best_read));
  std::printf("Crc32Update    %6.2f GB/s (%s)\n", gbps(best_crc),
              crc32_paths::clmul_available() ? "carry-less multiply" : "slicing-by-8");
  if (crc32_paths::clmul_available()) std::printf("crc32 clmul    %6.2f GB/s\n", gbps(best_clmul));
  std::printf("crc32 slicing8 %6.2f GB/s\n", gbps(best_slicing));
  std::printf("crc32 table    %6.2f GB/s\n", gbps(table));
  std::printf("zlib crc32     %6.2f GB/s\n", gbps(best_zlib));
  std::printf("ratio crc32_vs_memread %.3f\n", best_read / best_crc);
  return 0;
}
