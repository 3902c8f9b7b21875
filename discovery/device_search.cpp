#include "discovery/device_search.h"

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "discovery/broadcast_targets.h"
#include "discovery/search_answer.h"
#include "discovery/search_request.h"
#include "discovery/xml_message.h"

namespace {


constexpr int WAIT_MS = 200;

void size_receive_buffer(platform::Socket s, int size) {
  // As root the buffer may exceed net.core.rmem_max; otherwise the kernel caps it.
  if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
}

bool same_address(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// The kernel's count of datagrams this socket dropped for want of buffer space,
// or 0 when it cannot say.
// One of the kernel's figures of the socket's memory (SK_MEMINFO_*); 0 when it cannot say.
std::uint64_t kernel_memory_figure(platform::Socket s, int figure) {
  std::uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t len = sizeof info;
  if (s < 0 || ::getsockopt(s, SOL_SOCKET, SO_MEMINFO, info, &len) != 0) return 0;
  if (len < static_cast<socklen_t>((figure + 1) * sizeof info[0])) return 0;
  return info[figure];
}

std::uint64_t kernel_drop_count(platform::Socket s) { return kernel_memory_figure(s, SK_MEMINFO_DROPS); }

}  // namespace

DeviceSearch::DeviceSearch()
    : port(DISCOVERY_PORT), destination(platform::ipv4_address("255.255.255.255", DISCOVERY_PORT)) {}

DeviceSearch::DeviceSearch(std::uint16_t port, const char* destination, std::uint16_t destination_port)
    : port(port),
      destination(platform::ipv4_address(destination, destination_port != 0 ? destination_port : port)),
      every_interface(false) {}

DeviceSearch::~DeviceSearch() {
  stop();
  platform::close_socket(sock.exchange(platform::NO_SOCKET));
}

int DeviceSearch::start(DeviceSink* sink) {
  stop();
  platform::close_socket(sock.exchange(platform::NO_SOCKET));
  started = false;
  bind_errno = 0;
  dropped = 0;
  set_sink(sink);

  const platform::Socket s = open_bound_socket();
  // A held port is not a failed start: a later send tries to take it again.
  if (s < 0 && bind_errno.load() == 0) return -1;
  sock.store(s);
  started = true;
  thread.start([this](std::stop_token stop) { search_thread(this, stop); });
  return 0;
}

platform::Socket DeviceSearch::open_bound_socket() {
  const platform::Socket s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) {
    // For start this is "no socket" (-1); for a later send, the reason the
    // port is still not ours.
    if (started.load()) bind_errno = errno;
    return platform::NO_SOCKET;
  }
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // Each datagram then carries the kernel's running count of drops.
  ::setsockopt(s, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  size_receive_buffer(s, receive_buffer_bytes.load());

  // No address reuse: while another program holds the port we would hear
  // nothing, and bind_error() says so.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    bind_errno = errno;
    // Sending on this socket would bind it to a port of the kernel's choice,
    // where it could never take ours again: it goes.
    platform::close_socket(s);
    return platform::NO_SOCKET;
  }
  bind_errno = 0;
  return s;
}

platform::Socket DeviceSearch::listening_socket() {
  if (const platform::Socket s = sock.load(); s >= 0 || !started.load()) return s;
  std::lock_guard lock(bind_mutex);
  if (const platform::Socket s = sock.load(); s >= 0) return s;
  // The receive thread picks the new socket up on its next pass.
  const platform::Socket s = open_bound_socket();
  if (s >= 0) sock.store(s);
  return s;
}

std::vector<DeviceSearch::Destination> DeviceSearch::destinations() const {
  std::vector<Destination> out{{destination, {}}};
  if (!every_interface) return out;
  for (const BroadcastTarget& target : local_broadcast_targets("").targets) {
    sockaddr_in to = target.address;
    to.sin_port = htons(port);
    // An interface without a broadcast address of its own has the one destination.
    if (!same_address(to, destination)) out.push_back({to, target.interface});
  }
  return out;
}

void DeviceSearch::send_search() {
  const platform::Socket s = listening_socket();
  if (s < 0) return;
  const std::string text = search_request();
  for (const Destination& to : destinations()) send_request(s, text, to.address);
}

void DeviceSearch::send_search_to(const sockaddr_in& to, unsigned interface_index) {
  const platform::Socket s = listening_socket();
  if (s < 0) return;
  send_request(s, search_request(), to, interface_index);
}

void DeviceSearch::send_request(platform::Socket s, const std::string& text, const sockaddr_in& to,
                                unsigned interface_index) const {
  if (interface_index == 0) {
    ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return;
  }
  iovec data{const_cast<char*>(text.data()), text.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_in*>(&to);
  message.msg_namelen = sizeof to;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_ifindex = static_cast<int>(interface_index);
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  ::sendmsg(s, &message, 0);
}

void DeviceSearch::search_thread(DeviceSearch* self, std::stop_token stop) { self->recv_loop(stop); }

void DeviceSearch::recv_loop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // Loaded on every pass: a send may have taken the port with a new socket.
    const platform::Socket s = sock.load();
    if (s < 0) {
      platform::sleep_for(stop, std::chrono::milliseconds(WAIT_MS));
      continue;
    }
    if (!platform::wait_readable(s, WAIT_MS)) continue;
    // Drain whatever is queued before waiting again: answers come in bursts.
    while (!stop.stop_requested()) {
      sockaddr_in addr{};
      iovec part{recv_buf, MAX_DATAGRAM};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))];
      msghdr msg{};
      msg.msg_name = &addr;
      msg.msg_namelen = sizeof addr;
      msg.msg_iov = &part;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      // MSG_TRUNC makes the result the datagram's real length, so a datagram too
      // long for the buffer is recognised and dropped rather than read cut short.
      const ssize_t n = ::recvmsg(s, &msg, MSG_TRUNC | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // nothing more queued, or the socket failed: wait again
      }
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
          std::uint32_t count = 0;
          std::memcpy(&count, CMSG_DATA(c), sizeof count);
          note_dropped(count);
        }
      }
      if (n < 1 || static_cast<std::size_t>(n) > MAX_DATAGRAM) continue;
      recv_buf[n] = '\0';
      std::lock_guard lock(sink_mutex);
      DeviceSink* sink = dlg.load();
      if (sink && handle_datagram(recv_buf, static_cast<std::size_t>(n), *sink) && answer_from) answer_from(addr);
    }
  }
}

void DeviceSearch::note_dropped(std::uint64_t count) {
  std::uint64_t known = dropped.load();
  while (count > known && !dropped.compare_exchange_weak(known, count)) {
  }
}

void DeviceSearch::set_sink(DeviceSink* sink) {
  std::lock_guard lock(sink_mutex);
  dlg.store(sink);
}

void DeviceSearch::set_answer_listener(AnswerFrom listener) {
  std::lock_guard lock(sink_mutex);
  answer_from = std::move(listener);
}

int DeviceSearch::bind_error() const { return bind_errno.load(); }

std::uint64_t DeviceSearch::answers_lost() const {
  // A datagram carries the count as it stood when the datagram was queued, so
  // drops after the last one queued (a reader that fell behind at the end of a
  // burst) show only in the socket's own figure.
  const std::uint64_t reported = dropped.load();
  const std::uint64_t now = kernel_drop_count(sock.load());
  return now > reported ? now : reported;
}

void DeviceSearch::wait_until_read(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (kernel_memory_figure(sock.load(), SK_MEMINFO_RMEM_ALLOC) > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void DeviceSearch::stop() { thread.stop(); }
