#pragma once
// CRC-32 with the reflected polynomial 0xEDB88320, the caller's start value and
// no inversion on entry or exit: from 0, "abc" gives 0xCA6598D0.

#include <cstdint>

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::int32_t len);
