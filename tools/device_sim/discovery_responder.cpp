/*
 * Plays the discovery side of a simulated device: one thread waits for UDP datagrams, parses each
 * as an XmlMessage and answers those that are search requests. start() completes the options,
 * binds the socket and launches receive_loop, which calls answer() on the same thread for each
 * accepted request. The options are settled before the thread exists and not changed afterwards,
 * so they need no lock. stop() ends the thread before it closes the socket.
 */
#include "tools/device_sim/discovery_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <CLI/CLI.hpp>

#include "discovery/xml_message.h"
#include "platform/socket.h"
#include "platform/worker_thread.h"
#include "tools/device_sim/device_identity.h"
#include "tools/device_sim/reboot_downtime.h"
#include "tools/device_sim/sim_log.h"

namespace {

std::string hex(const char* data, std::size_t len) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (std::size_t i = 0; i < len; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The order of the calls is the order of the elements in the answer, since each new element goes
// behind the ones before it.
std::string build_answer(const std::string& id, const std::string& ip, const std::string& mac) {
  XmlMessage param;
  param.SetText("/event/active", "search");
  param.SetText("/event/type", "ack");
  param.SetText("/event/id", id.c_str());
  param.SetText("/event/ip", ip.c_str());
  param.SetText("/event/mac", mac.c_str());
  return param.Print();
}

// The MAC of the n-th device of a burst: the same first bytes, n in the last three.
std::string numbered_mac(const std::string& mac, int n) {
  // "%.8s" keeps "aa:bb:cc", so n = 258 gives "aa:bb:cc:00:01:02", 17 characters and the NUL.
  // Numbers stay distinct up to 0xffffff.
  char text[18];
  std::snprintf(text, sizeof text, "%.8s:%02x:%02x:%02x", mac.c_str(), (n >> 16) & 0xff, (n >> 8) & 0xff,
                n & 0xff);
  return text;
}

}  // namespace

// CLI11 keeps references to the fields of o and fills them while parsing, so o must outlive the
// parse.
void add_discovery_options(CLI::App& app, DiscoveryOptions& o) {
  app.add_option("--discovery-port", o.port, "UDP port of the discovery side (0: any free port)")
      ->check(CLI::Range(0, 65535));
  app.add_flag("--no-discovery", o.disabled, "do not listen on UDP");
  app.add_option("--id", o.id, "the id it answers with");
  app.add_option("--ip", o.ip, "the ip it answers with");
  app.add_option("--mac", o.mac, "the mac it answers with");
  app.add_option("--answer-raw", o.answer_raw, "answer with exactly this text");
  app.add_option("--answer-times", o.answer_times, "send each answer N times")->check(CLI::PositiveNumber);
  app.add_option("--burst", o.burst, "answer as N distinct devices (ids and macs numbered)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--answer-delay-ms", o.answer_delay_ms, "wait before answering")
      ->check(CLI::NonNegativeNumber);
}

// The options are copied, because start() fills in the empty ones. downtime is held by reference
// and must outlive this object.
DiscoveryResponder::DiscoveryResponder(const DiscoveryOptions& options, const RebootDowntime& downtime)
    : options_(options), downtime_(downtime) {}

int DiscoveryResponder::start(const std::string& bind_address) {
  // Reachable at the address it listens on, so that is the one to give.
  const DeviceIdentity own = own_identity();
  const bool every_address = bind_address == "0.0.0.0";
  if (options_.ip.empty()) options_.ip = every_address ? own.ip : bind_address;
  if (options_.id.empty()) {
    options_.id = every_address ? own.id : "ketra-sim-" + options_.ip.substr(options_.ip.rfind('.') + 1);
  }
  if (options_.mac.empty()) options_.mac = own.mac;

  sock_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock_) return -1;
  // A burst of thousands of answers should wait in the socket, not be dropped.
  const int send_buffer = 4 * 1024 * 1024;
  // SO_SNDBUFFORCE may exceed the system's limit but needs a privilege; without it the plain
  // option asks for the same size and gets what the limit allows.
  if (::setsockopt(sock_.get(), SOL_SOCKET, SO_SNDBUFFORCE, &send_buffer, sizeof send_buffer) != 0) {
    ::setsockopt(sock_.get(), SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  }
  sockaddr_in addr = platform::ipv4_address(bind_address.c_str(), static_cast<std::uint16_t>(options_.port));
  socklen_t len = sizeof addr;
  // getsockname reads back the port actually bound, which is the only way to learn it when port 0
  // was asked for.
  if (::bind(sock_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(sock_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    sock_.reset();
    return -1;
  }
  const int port = ntohs(addr.sin_port);
  sim_log("discovery: listening on %s:%d as id=%s ip=%s mac=%s", bind_address.c_str(), port,
          options_.id.c_str(), options_.ip.c_str(), options_.mac.c_str());
  thread_ = std::jthread([this](std::stop_token stop) { receive_loop(stop); });
  return port;
}

// The join must come before the reset, as the thread still uses the descriptor. A second call,
// such as the destructor's, finds nothing left to do.
void DiscoveryResponder::stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  sock_.reset();
}

void DiscoveryResponder::receive_loop(std::stop_token stop) {
  std::vector<char> buf(65536);
  while (!stop.stop_requested()) {
    // A wait that ends without data leads back to the stop test, which is how the thread notices a
    // stop while no requests come in.
    if (!platform::wait_readable(sock_.get(), 100)) continue;
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    // One byte is kept free for the NUL written below. MSG_DONTWAIT matters because a socket
    // reported readable may have nothing to deliver after all, and a blocking call would then hold
    // up stop().
    const ssize_t n = ::recvfrom(sock_.get(), buf.data(), buf.size() - 1, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) continue;
    char address[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    const std::string who = std::string(address) + ":" + std::to_string(ntohs(from.sin_port));

    buf[static_cast<std::size_t>(n)] = '\0';
    XmlMessage param(buf.data());
    const char* active = param.GetText("/event/active");
    const char* type = param.GetText("/event/type");
    const bool request = active && type && std::strcmp(active, "search") == 0 && std::strcmp(type, "req") == 0;
    if (!request) {
      sim_log("discovery: ignored %zd bytes from %s", n, who.c_str());
      continue;
    }
    // Tested only after the datagram proved to be a request, so the log tells unanswered searches
    // from ignored traffic.
    if (downtime_.down()) {
      sim_log("discovery: down, no answer to %s", who.c_str());
      continue;
    }
    // The exact bytes, so a test can tell that the request arrived as it was sent.
    sim_log("discovery: request from %s bytes=%zd hex=%s", who.c_str(), n,
            hex(buf.data(), static_cast<std::size_t>(n)).c_str());
    answer(from, who, stop);
  }
}

void DiscoveryResponder::answer(const sockaddr_in& requester, const std::string& who, std::stop_token stop) {
  // The delay runs on the receiving thread, so further requests wait in the socket meanwhile. A
  // stop during it drops the answer.
  if (options_.answer_delay_ms > 0) {
    platform::sleep_for(stop, std::chrono::milliseconds(options_.answer_delay_ms));
    if (stop.stop_requested()) return;
  }
  std::vector<std::string> answers;
  // A raw text wins over a burst. Burst devices share one ip and differ in id and mac, numbered
  // from 1.
  if (options_.answer_raw) {
    answers.push_back(*options_.answer_raw);
  } else if (options_.burst > 0) {
    answers.reserve(static_cast<std::size_t>(options_.burst));
    for (int i = 1; i <= options_.burst; ++i) {
      answers.push_back(build_answer(options_.id + "-" + std::to_string(i), options_.ip,
                                     numbered_mac(options_.mac, i)));
    }
  } else {
    answers.push_back(build_answer(options_.id, options_.ip, options_.mac));
  }

  int sent = 0, failed = 0;
  for (const std::string& text : answers) {
    // Copies of one answer go out back to back: a burst of 3 with 2 copies makes 6 datagrams. A
    // failed send is counted and the rest still go out; only an interrupted one is repeated.
    for (int t = 0; t < options_.answer_times; ++t) {
      ssize_t rc;
      do {
        rc = ::sendto(sock_.get(), text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&requester),
                      sizeof requester);
      } while (rc < 0 && errno == EINTR);
      (rc < 0 ? failed : sent) += 1;
    }
  }
  // The bytes are logged only for a single answer; a large burst would flood the log.
  if (answers.size() == 1) {
    sim_log("discovery: answered %s with %d datagrams (%d failed): %s", who.c_str(), sent, failed,
            hex(answers[0].data(), answers[0].size()).c_str());
  } else {
    sim_log("discovery: answered %s with %d datagrams (%d failed) as %zu devices", who.c_str(), sent, failed,
            answers.size());
  }
}
