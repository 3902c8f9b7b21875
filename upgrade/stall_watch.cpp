#include "upgrade/stall_watch.h"

// The kernel's struct tcp_info: glibc's copy stops before tcpi_bytes_acked.
#include <linux/tcp.h>
#include <sys/socket.h>

#include <chrono>

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void StallWatch::alive() { last_alive_ms_.store(now_ms()); }

void StallWatch::look_at_acknowledged(platform::Socket s) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (::getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return;
  // Older kernels fill less of the structure; they simply give no such sign.
  if (len < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return;
  if (info.tcpi_bytes_acked > acknowledged_.exchange(info.tcpi_bytes_acked)) alive();
}

bool StallWatch::quiet_for_longer_than(std::int64_t bound_ms) const {
  return now_ms() - last_alive_ms_.load() > bound_ms;
}
