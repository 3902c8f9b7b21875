/*
 * Binds the options of the TCP side and runs its listener. start() opens the socket itself, so the
 * caller gets the real port, and then leaves it to one acceptor thread that follows the downtime
 * and accepts by turns. A connection gets its own thread and an entry in a list guarded by a
 * mutex. stop() ends the acceptor before the sessions, so no new session can appear while they are
 * being joined.
 */
#include "tools/device_sim/upgrade_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "platform/socket.h"
#include "platform/worker_thread.h"
#include "tools/device_sim/reboot_downtime.h"
#include "tools/device_sim/sim_log.h"
#include "tools/device_sim/upgrade_session.h"

// The options are bound to the fields of o and written when the app parses, so o must live until
// then. An option that is not given leaves its field at the default.
void add_upgrade_options(CLI::App& app, UpgradeOptions& o) {
  app.add_option("--port", o.port, "TCP port of the upgrade side (0: any free port)")
      ->check(CLI::Range(0, 65535));
  app.add_flag("--no-upgrade", o.disabled, "do not listen on TCP");
  app.add_option("--burn-ms", o.burn_ms, "length of the simulated burn")->check(CLI::NonNegativeNumber);
  app.add_flag("--fail-burn", o.fail_burn, "report STATUS_RESULT 0");
  // 0 is a real value here: the connection closes before a byte is read. The off state is the
  // default -1, which the check keeps off the command line.
  app.add_option("--close-after", o.close_after, "close after receiving N bytes (trailer and body), with a receive buffer small enough that little more reaches the device")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--silent", o.silent, "read everything, never send a record, keep the connection");
  app.add_flag("--unknown-record", o.unknown_record, "send a record of type 9 before burning");
  app.add_flag("--short-record", o.short_record, "after the result, send 100 bytes of a record and close");
  app.add_flag("--stall", o.stall, "after the body, send nothing and keep the connection");
  app.add_flag("--hang-up-burning", o.hang_up_burning,
               "after the body, report burning once and close, as a device that fails mid-write");
  app.add_option("--chunk", o.chunk, "send every record N bytes at a time")->check(CLI::PositiveNumber);
  app.add_option("--reboot-wait-ms", o.reboot_wait_ms, "how long to wait for the reboot command")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--flood-records", o.flood_seconds,
                 "after the body, send sending records as fast as possible for SECONDS, then burn")
      ->check(CLI::Range(0.0, 3600.0));
  // Has no range check because a negative value has a meaning of its own.
  app.add_option("--reboot-downtime-ms", o.reboot_downtime_ms,
                 "after the reboot command: close, refuse connections and ignore searches for N ms, then "
                 "answer again (negative: never again)");
}

// Serves the first start and the reopening after a downtime. An empty descriptor means that a step
// failed; a socket already made is closed by its owner on the way out.
platform::UniqueFd UpgradeEndpoint::open_listener() {
  platform::UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) return s;
  // Lets a reopened listener bind its port while old connections on it still linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Set on the listener, before listen, because accepted sockets inherit the size from it.
  if (options_.close_after >= 0) {
    // The kernel acknowledges whatever it buffers, read or not, and the tool
    // takes a device that acknowledged all of the image as one that has it.
    // A device that gives up part way holds little more than it read.
    const int small = 4096;
    ::setsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  sockaddr_in addr = platform::ipv4_address(bind_address_.c_str(), static_cast<std::uint16_t>(port_));
  // A long queue: one simulator may stand in for a thousand devices that are
  // all upgraded at once, and a full queue drops connection attempts.
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s.get(), SOMAXCONN) != 0) {
    return platform::UniqueFd();
  }
  return s;
}

int UpgradeEndpoint::start(const std::string& bind_address) {
  bind_address_ = bind_address;
  port_ = options_.port;
  listener_ = open_listener();
  if (!listener_) return -1;
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks the number, so it has to be asked for.
  if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    listener_.reset();
    return -1;
  }
  port_ = ntohs(addr.sin_port);  // the real one, so a reopened listener gets the same
  sim_log("upgrade: listening on %s:%d", bind_address.c_str(), port_);
  // Started last: from here on the acceptor uses listener_, bind_address_ and port_ without a
  // lock.
  acceptor_ = std::jthread([this](std::stop_token stop) { accept_loop(stop); });
  return port_;
}

// Runs on the acceptor thread at the top of each round and acts only on a change. If reopening
// fails, the listener stays empty and the next round tries again.
void UpgradeEndpoint::follow_downtime() {
  if (downtime_.down()) {
    if (listener_) {
      listener_.reset();
      sim_log("upgrade: down, refusing connections");
    }
  } else if (!listener_) {
    listener_ = open_listener();
    if (listener_) sim_log("upgrade: back up, listening on %s:%d", bind_address_.c_str(), port_);
  }
}

void UpgradeEndpoint::accept_loop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    follow_downtime();
    if (!listener_) {
      // There is no socket to wait on while down, so a short sleep keeps the loop from spinning.
      platform::sleep_for(stop, std::chrono::milliseconds(10));
      continue;
    }
    // The 20 ms limit bounds how long a stop or a new downtime goes unnoticed on a quiet listener.
    if (!platform::wait_readable(listener_.get(), 20)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Without this the kernel may hold a small record back to merge it with the next one.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    std::string name = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));

    std::lock_guard lock(sessions_mutex_);
    // Finished sessions are joined here now and then, so a long run does not pile them up.
    sessions_.remove_if([](const Running& r) { return r.done.load(); });
    // A list keeps its elements in place, so the reference the thread holds stays valid while
    // other entries come and go.
    Running& running = sessions_.emplace_back();
    running.thread = std::jthread([this, fd, name, &running](std::stop_token session_stop) {
      serve_upgrade(fd, name, options_, downtime_, session_stop);
      // Set last, when the session is already over, so the join that follows removal is short.
      running.done.store(true);
    });
  }
}

// The destructor calls this too, so a second call must do no harm: by then nothing is joinable and
// the list is empty.
void UpgradeEndpoint::stop() {
  if (acceptor_.joinable()) {
    acceptor_.request_stop();
    acceptor_.join();
  }
  {
    std::lock_guard lock(sessions_mutex_);
    // All are asked first and joined after, so they wind down together and not one after the
    // other.
    for (auto& r : sessions_) r.thread.request_stop();
    sessions_.clear();  // joins each
  }
  // Waits for the acceptor's join above, because that thread uses the listener without a lock.
  listener_.reset();
}
