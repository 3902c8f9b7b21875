#pragma once
// CRC-32 the slow, obvious way: the 256-entry table of the reflected
// polynomial 0xEDB88320 and one lookup per byte, no inversion. Whatever fast
// code computes Crc32Update must agree with it; the benchmark shows it beside.

#include <array>
#include <cstddef>
#include <cstdint>

namespace test_support {

constexpr std::array<std::uint32_t, 256> crc32_reference_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

inline constexpr std::array<std::uint32_t, 256> CRC32_TABLE = crc32_reference_table();
static_assert(CRC32_TABLE[1] == 0x77073096u && CRC32_TABLE[255] == 0x2D02EF8Du);

inline std::uint32_t crc32_by_table(std::uint32_t crc, const std::uint8_t* data, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) crc = (crc >> 8) ^ CRC32_TABLE[(crc ^ data[i]) & 0xFF];
  return crc;
}

}  // namespace test_support
