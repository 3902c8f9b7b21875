/*
 * Probes rebooted devices over UDP and decides for each whether it came back in time. watch() adds
 * a device to watched_; the watch's thread then loops: probe_due sends what is due and gives up on
 * devices past their deadline, a wait collects answers, and answer_from settles the devices that
 * count as back. Answers come from the watch's own socket or, with a shared port, through
 * heard_from and the heard_ queue. One mutex guards watched_, heard_ and results_, and callbacks
 * run on the thread without it.
 */
#include "fleet/reboot_watch.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "discovery/search_answer.h"
#include "discovery/search_request.h"
#include "platform/socket.h"

namespace fleet {
namespace {

// A new device is first asked this soon at the latest after it is handed over.
constexpr auto LONGEST_WAIT = std::chrono::milliseconds(100);

// Takes nothing: only whether a datagram is a device's answer matters here.
class NoSink final : public DeviceSink {
 public:
  void AddDevice(const char*, const char*, const char*) override {}
};

}  // namespace

// A shared port, when given, is used by the thread until interrupt() has joined it, so it must
// outlive that moment.
RebootWatch::RebootWatch(Settings settings, Settled settled, SharedSearchPort* shared)
    : settings_(settings), on_settled_(std::move(settled)), shared_(shared), probe_(search_request()) {}

RebootWatch::~RebootWatch() { interrupt(); }

int RebootWatch::start() {
  if (shared_) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    return 0;
  }
  platform::UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!s) return errno;
  // No address reuse: with another program on the port, the answers would go there.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(settings_.port);
  socklen_t len = sizeof addr;
  // With port 0 the system picks one at bind, and getsockname reads back which.
  if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return errno;
  }
  // The thread reads sock_ without a lock, so the socket has to be in place before the thread
  // starts.
  sock_ = std::move(s);
  bound_port_ = ntohs(addr.sin_port);
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  return 0;
}

void RebootWatch::watch(std::size_t row, const std::string& ip, const RebootSent& reboot) {
  Device device;
  device.row = row;
  ::inet_pton(AF_INET, ip.c_str(), &device.address);
  device.reboot_at = reboot.at;
  // Due at once: the thread sends the first probe on its next pass.
  device.next_probe = Clock::now();
  device.went_away = reboot.closed_by_device;
  std::lock_guard lock(mutex_);
  watched_.push_back(device);
}

void RebootWatch::interrupt() {
  if (thread_.joinable()) {
    // The stop wakes a wait in wait_for_heard directly; a wait on the socket doesn't see it and
    // runs out by itself, within about LONGEST_WAIT.
    thread_.request_stop();
    thread_.join();
  }
}

// Also true before the first watch(). It can turn true shortly before the last device's callback
// runs, since the entry is erased first.
bool RebootWatch::settled() const {
  std::lock_guard lock(mutex_);
  return watched_.empty();
}

std::map<std::size_t, DeviceOutcome::Return> RebootWatch::results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

void RebootWatch::heard_from(std::uint32_t address) {
  std::lock_guard lock(mutex_);
  // Only the devices being watched matter; a flood of others costs nothing here.
  const bool watched = std::any_of(watched_.begin(), watched_.end(),
                                   [&](const Device& d) { return d.address == address; });
  if (!watched) return;
  heard_.push_back(address);
  heard_changed_.notify_all();
}

void RebootWatch::run(std::stop_token stop) {
  std::vector<std::pair<std::size_t, DeviceOutcome::Return>> settled;
  while (!stop.stop_requested()) {
    // Without the cap, an empty list would give a wait without end, and neither a newly watched
    // device nor, on the socket, a stop would be noticed.
    const Clock::time_point due = std::min(probe_due(settled), Clock::now() + LONGEST_WAIT);
    if (shared_) {
      wait_for_heard(stop, due, settled);
    } else {
      // Rounded up, because less than a millisecond left would otherwise become 0 and the loop
      // would spin until the probe is due.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
      if (platform::wait_readable(sock_.get(), static_cast<int>(std::max<long long>(wait.count(), 0)))) {
        take_answers(settled);
      }
    }
    // Called with the mutex released, so a callback may use watch(), results() or settled()
    // without deadlock.
    for (const auto& [row, how] : settled) on_settled_(row, how);
    settled.clear();
  }
}

void RebootWatch::wait_for_heard(std::stop_token stop, Clock::time_point due,
                                 std::vector<std::pair<std::size_t, DeviceOutcome::Return>>& settled) {
  std::vector<std::uint32_t> heard;
  {
    std::unique_lock lock(mutex_);
    heard_changed_.wait_until(lock, stop, due, [this] { return !heard_.empty(); });
    // Emptied in one swap so that the lock is free again before answer_from, which takes the same
    // non-recursive mutex.
    heard.swap(heard_);
  }
  const Clock::time_point now = Clock::now();
  for (const std::uint32_t address : heard) answer_from(address, now, settled);
}

void RebootWatch::send_probe(const sockaddr_in& to) {
  if (shared_) {
    shared_->send_probe(to);
    return;
  }
  ::sendto(sock_.get(), probe_.data(), probe_.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

RebootWatch::Clock::time_point RebootWatch::probe_due(
    std::vector<std::pair<std::size_t, DeviceOutcome::Return>>& settled) {
  const Clock::time_point now = Clock::now();
  Clock::time_point next = Clock::time_point::max();
  std::vector<sockaddr_in> probes;
  std::unique_lock lock(mutex_);
  for (auto it = watched_.begin(); it != watched_.end();) {
    Device& d = *it;
    const Clock::time_point deadline = d.reboot_at + settings_.within;
    // Checked before the probe, so a device out of time is settled as not back and isn't asked
    // again.
    if (now >= deadline) {
      results_[d.row] = {false, 0};
      settled.emplace_back(d.row, results_[d.row]);
      it = watched_.erase(it);
      continue;
    }
    if (now >= d.next_probe) {
      // Not answered by the time the next one is due: the device missed a
      // probe, so it has gone away (to reboot) at least for a while.
      if (d.probe_unanswered) d.went_away = true;
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(settings_.device_port);
      to.sin_addr.s_addr = d.address;
      probes.push_back(to);
      // With a period of 1 s, a probe at 0 s that is still unanswered at 1 s sets went_away, and
      // an answer at 1.2 s then counts. An answer at 0.3 s would have cleared this flag, and the
      // probe at 1 s would start the test afresh.
      d.probe_unanswered = true;
      d.next_probe = now + settings_.probe_period;
    }
    // The deadline is included, so a device is given up on time even when its next probe would
    // fall later.
    next = std::min({next, d.next_probe, deadline});
    ++it;
  }
  // Sent without the lock: a shared port may take locks of its own.
  lock.unlock();
  for (const sockaddr_in& to : probes) send_probe(to);
  return next;
}

void RebootWatch::take_answers(std::vector<std::pair<std::size_t, DeviceOutcome::Return>>& settled) {
  char buf[MAX_DATAGRAM + 1];
  NoSink sink;
  for (;;) {
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    // MSG_DONTWAIT ends the loop once the queue is drained. MSG_TRUNC returns the datagram's real
    // length, so an oversized one shows up as longer than MAX_DATAGRAM and is skipped instead of
    // being read cut short.
    const ssize_t n = ::recvfrom(sock_.get(), buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n < 1 || static_cast<std::size_t>(n) > MAX_DATAGRAM) continue;
    // The buffer's extra byte leaves room for this even at exactly MAX_DATAGRAM bytes.
    buf[n] = '\0';
    if (!handle_datagram(buf, static_cast<std::size_t>(n), sink)) continue;  // not an answer
    answer_from(from.sin_addr.s_addr, Clock::now(), settled);
  }
}

void RebootWatch::answer_from(std::uint32_t address, Clock::time_point at,
                              std::vector<std::pair<std::size_t, DeviceOutcome::Return>>& settled) {
  std::lock_guard lock(mutex_);
  const auto it =
      std::find_if(watched_.begin(), watched_.end(), [&](const Device& d) { return d.address == address; });
  // An address not watched, or no longer since an earlier answer settled it, is ignored.
  if (it == watched_.end()) return;
  if (!it->went_away) {
    // Still the device from before the reboot (or one that never went).
    it->probe_unanswered = false;
    return;
  }
  // Measured from the reboot command, not from the probe that was answered.
  const DeviceOutcome::Return back{true, std::chrono::duration<double>(at - it->reboot_at).count()};
  results_[it->row] = back;
  settled.emplace_back(it->row, back);
  watched_.erase(it);
}

}  // namespace fleet
