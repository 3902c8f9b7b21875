#include "upgrade/acknowledged_bytes.h"

// The kernel's struct tcp_info: glibc's copy stops before tcpi_bytes_acked.
#include <linux/tcp.h>
#include <sys/socket.h>

#include <cstddef>

std::optional<std::uint64_t> acknowledged_bytes(platform::Socket s) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (s < 0 || ::getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return std::nullopt;
  // Older kernels fill less of the structure.
  if (len < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return std::nullopt;
  // The count starts with the acknowledgement of our SYN, which is no data.
  return info.tcpi_bytes_acked > 0 ? info.tcpi_bytes_acked - 1 : 0;
}
