#pragma once
// The fixed 136-byte record of the upgrade connection, the same in both
// directions: type and value as little-endian words, then 128 further bytes.

#include <cstddef>
#include <cstdint>

#include "upgrade/wire.h"

inline constexpr std::size_t IMAGE_CMD_SIZE = 136;

inline constexpr std::int32_t STATUS_SENDING = 1;  // device: body received, value = percent
inline constexpr std::int32_t STATUS_BURNING = 2;  // device: writing flash, value = percent
inline constexpr std::int32_t STATUS_RESULT = 3;   // device: value 0 failure, else success
inline constexpr std::int32_t CMD_REBOOT = 4;      // tool: restart now

struct ImageCmd {
  static constexpr std::size_t TYPE_OFFSET = 0;
  static constexpr std::size_t VALUE_OFFSET = 4;

  std::uint8_t bytes[IMAGE_CMD_SIZE];

  // A record of this type and value; the 128 further bytes are zeros.
  static ImageCmd make(std::int32_t type, std::int32_t value) {
    ImageCmd cmd{};
    wire::put_le32(cmd.bytes + TYPE_OFFSET, static_cast<std::uint32_t>(type));
    wire::put_le32(cmd.bytes + VALUE_OFFSET, static_cast<std::uint32_t>(value));
    return cmd;
  }

  std::int32_t type() const { return static_cast<std::int32_t>(wire::get_le32(bytes + TYPE_OFFSET)); }
  std::int32_t value() const { return static_cast<std::int32_t>(wire::get_le32(bytes + VALUE_OFFSET)); }
};
static_assert(sizeof(ImageCmd) == IMAGE_CMD_SIZE);
