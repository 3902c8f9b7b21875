/*
 * Binds one IPv4 datagram socket at construction, then sends and receives on it until the
 * destructor closes it. Nothing is thrown when setup fails: the port stays 0.
 */
#include "tests/support/udp_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

UdpPeer::UdpPeer(const char* address) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &a.sin_addr);
  socklen_t len = sizeof a;
  // The port in a is still 0, so bind picks a free one and getsockname reads it back.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port_ = ntohs(a.sin_port);
  }
}

UdpPeer::~UdpPeer() {
  if (fd_ >= 0) ::close(fd_);
}

sockaddr_in UdpPeer::loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool UdpPeer::send_to(const sockaddr_in& to, const std::string& datagram) const {
  return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(datagram.size());
}

std::optional<Datagram> UdpPeer::receive(int timeout_ms) const {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) != 1) return std::nullopt;
  // Larger than any IPv4 UDP payload (65507 bytes), so no datagram is cut short.
  char buf[65536];
  Datagram d;
  socklen_t len = sizeof d.from;
  const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&d.from), &len);
  // Zero is no error: an empty datagram comes back with empty text.
  if (n < 0) return std::nullopt;
  d.text.assign(buf, static_cast<std::size_t>(n));
  return d;
}

}  // namespace test_support
