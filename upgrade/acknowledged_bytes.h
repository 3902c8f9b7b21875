#pragma once
// How many bytes of data the peer of a TCP connection has acknowledged, as the
// kernel counts them (TCP_INFO's tcpi_bytes_acked, less the SYN it counts
// too). Still there after the peer reset the connection, when the bytes that
// were waiting to go out are gone: so it tells whether a device that hung up
// had taken in everything first.

#include <cstdint>
#include <optional>

#include "platform/socket.h"

// Nothing when the kernel cannot say (too old, or not a TCP socket).
std::optional<std::uint64_t> acknowledged_bytes(platform::Socket s);
