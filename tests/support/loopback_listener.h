#pragma once
// A TCP listener on 127.0.0.1 at a port the system picks, for tests and
// benchmarks that play the device's side of a connection.

#include <cstdint>

namespace test_support {

// Returns the listening socket (close-on-exec; -1 on failure) and stores its
// port in *port.
int listen_on_loopback(int backlog, std::uint16_t* port);

}  // namespace test_support
