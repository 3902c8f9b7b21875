#pragma once
// A UDP socket on a loopback address and a port the system picks, standing in
// for a device or for the tool on the other end of a datagram.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

namespace test_support {

struct Datagram {
  std::string text;
  sockaddr_in from{};
  std::uint16_t port() const { return ntohs(from.sin_port); }
};

class UdpPeer {
 public:
  explicit UdpPeer(const char* address = "127.0.0.1");
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  std::uint16_t port() const { return port_; }

  // 127.0.0.1:port.
  static sockaddr_in loopback(std::uint16_t port);

  // One datagram; false when the send failed.
  bool send_to(const sockaddr_in& to, const std::string& datagram) const;
  bool send_to(std::uint16_t loopback_port, const std::string& datagram) const {
    return send_to(loopback(loopback_port), datagram);
  }
  // One datagram within timeout_ms and who sent it; nothing when none came.
  std::optional<Datagram> receive(int timeout_ms) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
