#include "discovery/device_search.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "discovery/search_answer.h"
#include "discovery/xml_message.h"

namespace {

// A burst of answers from a large site arrives faster than one thread parses them;
// the kernel holds them meanwhile.
constexpr int RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;

constexpr int WAIT_MS = 200;

void size_receive_buffer(platform::Socket s) {
  const int size = RECEIVE_BUFFER_BYTES;
  // As root the buffer may exceed net.core.rmem_max; otherwise the kernel caps it.
  if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
}

}  // namespace

DeviceSearch::DeviceSearch() : DeviceSearch(DISCOVERY_PORT, "255.255.255.255") {}

DeviceSearch::DeviceSearch(std::uint16_t port, const char* destination)
    : port(port), destination(platform::ipv4_address(destination, port)) {}

DeviceSearch::~DeviceSearch() {
  stop();
  platform::close_socket(sock.exchange(platform::NO_SOCKET));
}

int DeviceSearch::start(DeviceSink* sink) {
  stop();
  platform::close_socket(sock.exchange(platform::NO_SOCKET));
  set_sink(sink);

  const platform::Socket s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) return -1;
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  size_receive_buffer(s);

  // No address reuse: while another program holds the port we hear nothing, and
  // bind_error() says so.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  bind_errno = ::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
  sock.store(s);

  thread.start([this](std::stop_token stop) { search_thread(this, stop); });
  return 0;
}

void DeviceSearch::send_search() { send_search_to(destination); }

void DeviceSearch::send_search_to(const sockaddr_in& to) {
  XmlMessage param;
  param.SetText("/event/active", "search");
  param.SetText("/event/type", "req");
  const char* text = param.Print();
  const platform::Socket s = sock.load();
  if (s < 0) return;
  ::sendto(s, text, std::strlen(text), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void DeviceSearch::search_thread(DeviceSearch* self, std::stop_token stop) { self->recv_loop(stop); }

void DeviceSearch::recv_loop(std::stop_token stop) {
  const platform::Socket s = sock.load();
  while (!stop.stop_requested()) {
    if (!platform::wait_readable(s, WAIT_MS)) continue;
    // Drain whatever is queued before waiting again: answers come in bursts.
    while (!stop.stop_requested()) {
      sockaddr_in addr{};
      socklen_t addr_len = sizeof addr;
      // MSG_TRUNC makes the result the datagram's real length, so a datagram too
      // long for the buffer is recognised and dropped rather than read cut short.
      const ssize_t n = ::recvfrom(s, recv_buf, MAX_DATAGRAM, MSG_TRUNC | MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&addr), &addr_len);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // nothing more queued, or the socket failed: wait again
      }
      if (n < 1 || static_cast<std::size_t>(n) > MAX_DATAGRAM) continue;
      recv_buf[n] = '\0';
      std::lock_guard lock(sink_mutex);
      if (DeviceSink* sink = dlg.load()) handle_datagram(recv_buf, static_cast<std::size_t>(n), *sink);
    }
  }
}

void DeviceSearch::set_sink(DeviceSink* sink) {
  std::lock_guard lock(sink_mutex);
  dlg.store(sink);
}

int DeviceSearch::bind_error() const { return bind_errno; }

void DeviceSearch::stop() { thread.stop(); }
