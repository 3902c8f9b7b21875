#include "tools/device_sim/upgrade_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "platform/socket.h"
#include "tools/device_sim/sim_log.h"
#include "tools/device_sim/upgrade_session.h"

void add_upgrade_options(CLI::App& app, UpgradeOptions& o) {
  app.add_option("--port", o.port, "TCP port of the upgrade side (0: any free port)")
      ->check(CLI::Range(0, 65535));
  app.add_flag("--no-upgrade", o.disabled, "do not listen on TCP");
  app.add_option("--burn-ms", o.burn_ms, "length of the simulated burn")->check(CLI::NonNegativeNumber);
  app.add_flag("--fail-burn", o.fail_burn, "report STATUS_RESULT 0");
  app.add_option("--close-after", o.close_after, "close after receiving N bytes (trailer and body)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--silent", o.silent, "read everything, never send a record, keep the connection");
  app.add_flag("--unknown-record", o.unknown_record, "send a record of type 9 before burning");
  app.add_flag("--short-record", o.short_record, "after the result, send 100 bytes of a record and close");
  app.add_flag("--stall", o.stall, "after the body, send nothing and keep the connection");
  app.add_option("--chunk", o.chunk, "send every record N bytes at a time")->check(CLI::PositiveNumber);
  app.add_option("--reboot-wait-ms", o.reboot_wait_ms, "how long to wait for the reboot command")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--flood-records", o.flood_seconds,
                 "after the body, send sending records as fast as possible for SECONDS, then burn")
      ->check(CLI::Range(0.0, 3600.0));
}

int UpgradeEndpoint::start(const std::string& bind_address) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return -1;
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr = platform::ipv4_address(bind_address.c_str(), static_cast<std::uint16_t>(options_.port));
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener_);
    listener_ = -1;
    return -1;
  }
  const int port = ntohs(addr.sin_port);
  sim_log("upgrade: listening on %s:%d", bind_address.c_str(), port);
  acceptor_ = std::jthread([this](std::stop_token stop) { accept_loop(stop); });
  return port;
}

void UpgradeEndpoint::accept_loop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    if (!platform::wait_readable(listener_, 100)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    std::string name = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));

    std::lock_guard lock(sessions_mutex_);
    // Finished sessions are joined here now and then, so a long run does not pile them up.
    sessions_.remove_if([](const Running& r) { return r.done.load(); });
    Running& running = sessions_.emplace_back();
    running.thread = std::jthread([this, fd, name, &running](std::stop_token session_stop) {
      serve_upgrade(fd, name, options_, session_stop);
      running.done.store(true);
    });
  }
}

void UpgradeEndpoint::stop() {
  if (acceptor_.joinable()) {
    acceptor_.request_stop();
    acceptor_.join();
  }
  {
    std::lock_guard lock(sessions_mutex_);
    for (auto& r : sessions_) r.thread.request_stop();
    sessions_.clear();  // joins each
  }
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
}
