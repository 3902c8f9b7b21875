#pragma once
// Whether devices came back after the reboot command: each is asked again, with
// the search request sent to its own address about once a second, until an
// answer counts or the time allowed is over. One socket on UDP port 8400 and
// one thread serve every device of the run, however many.
//
// Which answer counts. A device keeps answering for a moment after it was told
// to reboot, so an answer alone proves nothing. An answer counts only once
// the device has shown that it went away: it missed a probe (no answer came
// before the next probe was due), or it closed its upgrade connection after
// the command. Every answer after that is the device back.
//
// Which device answered. An answer is matched to a device by the address it
// came from, which must be the address the device was upgraded at; the ip item
// inside the answer is not used. The sender's address is what the probe
// reached, and it cannot claim to be some other device the way the text can;
// a device that answers from another of its addresses (a second interface)
// is not recognised and is reported as not back.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fleet/outcome.h"
#include "platform/unique_fd.h"

namespace fleet {

// Where the probes go out and the answers come in when another part of the
// program holds the devices' port (the dialog's own search): the watch sends
// through it, and its owner hands over the sender of every answer it takes
// with RebootWatch::heard_from.
class SharedSearchPort {
 public:
  // Sends the search request to one device. The watch's thread.
  virtual void send_probe(const sockaddr_in& to) = 0;

 protected:
  ~SharedSearchPort() = default;
};

class RebootWatch {
 public:
  using Clock = std::chrono::steady_clock;

  struct Settings {
    std::chrono::milliseconds within{std::chrono::seconds(60)};  // from the reboot command
    std::chrono::milliseconds probe_period{std::chrono::seconds(1)};
    std::uint16_t port = 8400;         // where the answers come (0: any, for tests)
    std::uint16_t device_port = 8400;  // where the probes go
  };
  // Called on the watch's thread each time a device is settled.
  using Settled = std::function<void(std::size_t row, const DeviceOutcome::Return& how)>;

  // With a shared port the watch opens no socket of its own.
  RebootWatch(Settings settings, Settled settled, SharedSearchPort* shared = nullptr);
  ~RebootWatch();
  RebootWatch(const RebootWatch&) = delete;
  RebootWatch& operator=(const RebootWatch&) = delete;

  // Takes the port (unless shared) and starts the thread: 0 when it listens,
  // else the errno of the failure (EADDRINUSE: another program holds it).
  int start();
  // With a shared port: a device's answer came from this address (network
  // order). Any thread; it never waits for the watch.
  void heard_from(std::uint32_t address);
  // The port it listens on (for tests that asked for any).
  std::uint16_t port() const { return bound_port_; }

  // Starts watching a device that was told to reboot. Any thread.
  void watch(std::size_t row, const std::string& ip, const RebootSent& reboot);
  // Stops watching; devices not yet settled stay unsettled. Any thread.
  void interrupt();
  // No device is being watched.
  bool settled() const;
  // How each settled device ended, by row.
  std::map<std::size_t, DeviceOutcome::Return> results() const;

 private:
  struct Device {
    std::size_t row = 0;
    std::uint32_t address = 0;  // network order, as the answers' senders come
    Clock::time_point reboot_at;
    Clock::time_point next_probe;
    bool probe_unanswered = false;
    // The device has shown that it went away: from now on an answer is it back.
    bool went_away = false;
  };

  void run(std::stop_token stop);
  // Sends the probes that are due, settles those out of time; the earliest
  // moment something is due again.
  Clock::time_point probe_due(std::vector<std::pair<std::size_t, DeviceOutcome::Return>>& settled);
  void take_answers(std::vector<std::pair<std::size_t, DeviceOutcome::Return>>& settled);
  // The shared port's answers, until due or a stop.
  void wait_for_heard(std::stop_token stop, Clock::time_point due,
                      std::vector<std::pair<std::size_t, DeviceOutcome::Return>>& settled);
  void answer_from(std::uint32_t address, Clock::time_point at,
                   std::vector<std::pair<std::size_t, DeviceOutcome::Return>>& settled);
  void send_probe(const sockaddr_in& to);

  const Settings settings_;
  const Settled on_settled_;
  SharedSearchPort* const shared_;
  platform::UniqueFd sock_;
  std::uint16_t bound_port_ = 0;
  std::string probe_;

  mutable std::mutex mutex_;
  std::condition_variable_any heard_changed_;
  std::vector<std::uint32_t> heard_;  // shared port: answers not yet looked at
  std::vector<Device> watched_;
  std::map<std::size_t, DeviceOutcome::Return> results_;
  std::jthread thread_;
};

}  // namespace fleet
