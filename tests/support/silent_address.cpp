/*
 * Fills the queue of a listener with backlog 0 by opening connections that nobody accepts, and
 * holds them until the destructor.
 */
#include "tests/support/silent_address.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket.h"
#include "tests/support/loopback_listener.h"

namespace test_support {

SilentAddress::SilentAddress(const std::string& address, std::uint16_t port)
    : listener_(listen_on(address.c_str(), port, 0, &port_)) {
  if (listener_ < 0) return;
  const sockaddr_in addr = platform::ipv4_address(address.c_str(), port_);
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, as a connect left unanswered would otherwise stall the constructor.
    fillers_.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::connect(fillers_.back(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
}

SilentAddress::~SilentAddress() {
  for (int fd : fillers_) ::close(fd);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace test_support
