#pragma once
// The device's discovery side: answers every search request on UDP with the
// device's id, ip and mac, sent back to the requester's address and port, and
// ignores every other datagram (other devices' answers included).

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace CLI {
class App;
}

struct DiscoveryOptions {
  int port = 8400;
  bool disabled = false;                  // --no-discovery
  std::string id, ip, mac;                // empty: from the first non-loopback interface
  std::optional<std::string> answer_raw;  // sent instead of a built answer
  int answer_times = 1;                   // each answer this many times
  int burst = 0;                          // answer as this many distinct devices
  int answer_delay_ms = 0;
};

void add_discovery_options(CLI::App& app, DiscoveryOptions& options);

class RebootDowntime;

class DiscoveryResponder {
 public:
  // While downtime says the device is down, requests go unanswered.
  DiscoveryResponder(const DiscoveryOptions& options, const RebootDowntime& downtime);
  ~DiscoveryResponder() { stop(); }
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  // Binds bind_address and starts answering. Returns the port, or -1. Without
  // an --ip of its own it answers with bind_address, unless that is every
  // address (0.0.0.0): then with its interface's.
  int start(const std::string& bind_address);
  void stop();

 private:
  void receive_loop(std::stop_token stop);
  void answer(const struct sockaddr_in& requester, const std::string& who, std::stop_token stop);

  DiscoveryOptions options_;
  const RebootDowntime& downtime_;
  platform::UniqueFd sock_;
  std::jthread thread_;
};
