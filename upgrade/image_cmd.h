#pragma once
// The fixed 136-byte record of the upgrade connection, the same in both
// directions: type and value as little-endian words, then 128 further bytes.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t IMAGE_CMD_SIZE = 136;

inline constexpr std::int32_t STATUS_SENDING = 1;  // device: body received, value = percent
inline constexpr std::int32_t STATUS_BURNING = 2;  // device: writing flash, value = percent
inline constexpr std::int32_t STATUS_RESULT = 3;   // device: value 0 failure, else success
inline constexpr std::int32_t CMD_REBOOT = 4;      // tool: restart now

struct ImageCmd {
  std::uint8_t bytes[IMAGE_CMD_SIZE];
};
static_assert(sizeof(ImageCmd) == IMAGE_CMD_SIZE);
