#pragma once
// The ways Crc32Update can compute the same value, exposed so that tests can hold
// every fast path against the byte-at-a-time reference and benchmarks can time them.

#include <cstddef>
#include <cstdint>

namespace crc32_paths {

// One table lookup per byte: the reference every other path must equal.
std::uint32_t by_table(std::uint32_t crc, const std::uint8_t* data, std::size_t len);

// Eight bytes per step through eight derived tables; runs on any CPU.
std::uint32_t by_slicing8(std::uint32_t crc, const std::uint8_t* data, std::size_t len);

// Carry-less multiplication folding. Only call it when clmul_available().
std::uint32_t by_clmul(std::uint32_t crc, const std::uint8_t* data, std::size_t len);
bool clmul_available();

}  // namespace crc32_paths
