/*
 * Wraps POSIX socket calls, repeating the polls, sends and receives that a signal interrupts. No
 * state is kept between calls, so everything a call needs comes with the descriptor. Connecting
 * switches that descriptor to non-blocking mode to bound the wait, then puts the earlier flags
 * back.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

sockaddr_in ipv4_address(const char* dotted, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // inet_addr already gives network byte order, so only the port needs htons.
  addr.sin_addr.s_addr = inet_addr(dotted ? dotted : "");
  return addr;
}

namespace {

bool wait_for(Socket s, short events, int timeout_ms) {
  if (s < 0) return false;
  pollfd p{s, events, 0};
  int n;
  do {
    n = ::poll(&p, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  // poll reports POLLHUP and POLLERR unasked; they count as ready, so that the caller's next send
  // or receive meets the error or end of stream instead of waiting.
  return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

}  // namespace

bool wait_readable(Socket s, int timeout_ms) { return wait_for(s, POLLIN, timeout_ms); }

bool wait_writable(Socket s, int timeout_ms) { return wait_for(s, POLLOUT, timeout_ms); }

ConnectResult connect_with_timeout(Socket s, const sockaddr_in& addr, int timeout_ms) {
  const int flags = ::fcntl(s, F_GETFL, 0);
  if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return ConnectResult::failed;

  ConnectResult result = ConnectResult::ok;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      result = errno == ECONNREFUSED ? ConnectResult::refused : ConnectResult::failed;
    } else {
      pollfd p{s, POLLOUT, 0};
      int n;
      do {
        n = ::poll(&p, 1, timeout_ms);
      } while (n < 0 && errno == EINTR);
      if (n == 0) {
        result = ConnectResult::timed_out;
      } else if (n < 0) {
        result = ConnectResult::failed;
      } else {
        // Writable only means the attempt has ended, well or badly; SO_ERROR holds the outcome, 0
        // for a connection made.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err == ECONNREFUSED) result = ConnectResult::refused;
        else if (err == ETIMEDOUT) result = ConnectResult::timed_out;
        else if (err != 0) result = ConnectResult::failed;
      }
    }
  }
  ::fcntl(s, F_SETFL, flags);
  return result;
}

ssize_t send_some(Socket s, const void* data, std::size_t len) {
  ssize_t n;
  do {
    n = ::send(s, data, len, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t send_now(Socket s, const void* data, std::size_t len) {
  ssize_t n;
  do {
    // MSG_DONTWAIT applies to this call alone, so the socket's own blocking mode stays as it was.
    n = ::send(s, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t recv_some(Socket s, void* data, std::size_t len) {
  ssize_t n;
  do {
    n = ::recv(s, data, len, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

void close_socket(Socket s) {
  if (s >= 0) ::close(s);
}

}  // namespace platform
