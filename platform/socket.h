#pragma once
// Thin helpers over POSIX sockets. A socket is a plain descriptor; -1 means none.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace platform {

using Socket = int;
inline constexpr Socket NO_SOCKET = -1;

// How an attempt to open a stream connection ended (no_socket: none could be
// created, as when the process is out of descriptors).
enum class ConnectResult { ok, refused, timed_out, failed, no_socket };

// The IPv4 address and port as a socket address. The address text is read the way
// inet_addr reads it: text that is not an address gives 255.255.255.255, unchecked.
sockaddr_in ipv4_address(const char* dotted, std::uint16_t port);

// Waits up to timeout_ms for the socket to have something to read (or to be closed
// by the peer). Returns true when a read will not block.
bool wait_readable(Socket s, int timeout_ms);

// Waits up to timeout_ms for room to send (or for the connection to fail, when
// the send that follows says why). Returns true when a send will not block.
bool wait_writable(Socket s, int timeout_ms);

// Connects a blocking stream socket, giving up after timeout_ms. The socket is
// blocking again afterwards, whatever the outcome.
ConnectResult connect_with_timeout(Socket s, const sockaddr_in& addr, int timeout_ms);

// One send call that never raises SIGPIPE and retries when a signal interrupts it.
// Returns what send returns: the bytes taken, or -1.
ssize_t send_some(Socket s, const void* data, std::size_t len);

// The same without waiting for room: -1 with EAGAIN when the socket has none.
ssize_t send_now(Socket s, const void* data, std::size_t len);

// One receive call that retries when a signal interrupts it.
ssize_t recv_some(Socket s, void* data, std::size_t len);

void close_socket(Socket s);

}  // namespace platform
