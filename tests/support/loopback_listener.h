#pragma once
// TCP listeners for tests and benchmarks that play the device's side of a
// connection: on 127.0.0.1 at a port the system picks, or on a given address
// and port (a loopback address of its own on the device's port 9800).

#include <cstdint>

namespace test_support {

// Returns the listening socket (close-on-exec, address reuse; -1 on failure)
// and stores the port it got in *bound_port. Port 0 lets the system pick.
int listen_on(const char* address, std::uint16_t port, int backlog, std::uint16_t* bound_port);

inline int listen_on_loopback(int backlog, std::uint16_t* port) {
  return listen_on("127.0.0.1", 0, backlog, port);
}

}  // namespace test_support
