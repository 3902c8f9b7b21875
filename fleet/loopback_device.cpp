#include "fleet/loopback_device.h"

#include <atomic>

#include "upgrade/image_trailer.h"

namespace fleet {

struct LoopbackSite::Device {
  std::string ip;
  LoopbackScript script;
  mutable std::mutex mutex;
  LoopbackLog log;
};

namespace {

using Ending = LoopbackScript::Ending;

// One attempt's connection to a loopback device. The device's side runs on a
// thread of the link's own, as a real connection's receive thread does: it
// tells the view what the device reports and, once, how the connection ended.
class LoopbackLink final : public DeviceLink {
 public:
  explicit LoopbackLink(std::shared_ptr<LoopbackSite::Device> device) : device_(std::move(device)) {}
  ~LoopbackLink() override { stop(); }

  void set_view(UpgradeView* view) override {
    std::lock_guard lock(view_mutex_);
    view_.store(view);
  }
  UpgradeView* view() const override { return view_.load(); }

  int connect(const char*, std::uint16_t, std::stop_token stop) override {
    if (stop.stop_requested()) {
      last_result_.store(platform::ConnectResult::failed);
      return -1;
    }
    {
      std::lock_guard lock(device_->mutex);
      ++device_->log.connections;
      const LoopbackScript& s = device_->script;
      if (s.ending == Ending::refused || device_->log.connections <= s.refused_first) {
        last_result_.store(platform::ConnectResult::refused);
        return -1;
      }
    }
    last_result_.store(platform::ConnectResult::ok);
    {
      std::lock_guard lock(mutex_);
      connected_ = true;
      acknowledged_ = 0;
    }
    thread_ = std::jthread([this](std::stop_token s) { serve(s); });
    return 0;
  }

  int send_image(const Image& image, std::stop_token stop) override {
    const std::uint64_t whole = IMAGE_TRAILER_SIZE + std::uint64_t{image.trailer().image_len()};
    std::unique_lock lock(mutex_);
    if (!connected_ || ended_) return -1;
    image_bytes_ = whole;
    offered_ = true;
    changed_.notify_all();
    // What the device takes is up to it; a send fails once the connection ends
    // before all of it was taken.
    changed_.wait(lock, [&] { return ended_ || dropped_ || acknowledged_ >= whole || stop.stop_requested(); });
    return acknowledged_ >= whole ? 0 : -1;
  }

  void disconnect() override {
    std::lock_guard lock(mutex_);
    dropped_ = true;
    changed_.notify_all();
  }

  void stop() override {
    disconnect();
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
  }

  platform::ConnectResult last_connect_result() const override { return last_result_.load(); }
  int last_connect_errno() const override { return 0; }
  int unacknowledged_at_end() const override { return unacknowledged_at_end_.load(); }
  std::int64_t acknowledged_at_end() const override { return acknowledged_at_end_.load(); }
  std::int64_t acknowledged_now() const override {
    std::lock_guard lock(mutex_);
    return connected_ && !ended_ ? static_cast<std::int64_t>(acknowledged_) : -1;
  }
  void set_stall_timeout(std::int64_t ms) override { stall_ms_.store(ms); }

 private:
  template <class Call>
  void with_view(Call&& call) {
    std::lock_guard lock(view_mutex_);
    if (UpgradeView* v = view_.load()) call(*v);
  }
  void say(UpgradePhase phase, std::int32_t position) {
    with_view([&](UpgradeView& v) { v.show_status({phase, position}); });
  }
  // Waits for so long, or until the connection is dropped or the link stops:
  // false for those.
  bool pause(std::chrono::milliseconds how_long, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, how_long, [&] { return dropped_ || stop.stop_requested(); });
  }
  void end(ConnectionEnd how) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return;
      ended_ = true;
      unacknowledged_at_end_.store(0);
      acknowledged_at_end_.store(static_cast<std::int64_t>(acknowledged_));
      changed_.notify_all();
    }
    with_view([how](UpgradeView& v) { v.connection_ended(how); });
  }

  // The device's side of the connection, as its script says.
  void serve(const std::stop_token& stop) {
    const LoopbackScript script = [this] {
      std::lock_guard lock(device_->mutex);
      return device_->script;
    }();
    std::uint64_t whole = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return offered_ || dropped_ || stop.stop_requested(); });
      if (!offered_) {
        lock.unlock();
        end(ConnectionEnd::closed);
        return;
      }
      whole = image_bytes_;
      acknowledged_ = script.ending == Ending::hang_up_sending ? whole / 2 : whole;
      changed_.notify_all();
    }
    if (script.ending == Ending::hang_up_sending) {
      end(ConnectionEnd::reset);
      return;
    }
    {
      std::lock_guard lock(device_->mutex);
      ++device_->log.images_taken;
    }
    if (script.ending == Ending::hang_up_after_image) {
      end(ConnectionEnd::closed);
      return;
    }
    if (script.ending == Ending::silent_after_image) {
      // Dropped for its silence once the bound is passed, as the real
      // connection drops it; or whenever it is let go of.
      const std::int64_t bound = stall_ms_.load();
      const bool quiet_for_long = pause(bound > 0 ? std::chrono::milliseconds(bound) : std::chrono::hours(24), stop);
      end(quiet_for_long ? ConnectionEnd::stalled : ConnectionEnd::closed);
      return;
    }
    say(UpgradePhase::sending, 100);
    constexpr int STEPS = 10;
    for (int step = 0; step <= STEPS; ++step) {
      say(UpgradePhase::burning, step * 100 / STEPS);
      if (step < STEPS && !pause(script.burn / STEPS, stop)) {
        end(ConnectionEnd::closed);
        return;
      }
    }
    const bool success = script.ending == Ending::success;
    bool reboot = false;
    with_view([&](UpgradeView& v) {
      v.show_status({success ? UpgradePhase::success : UpgradePhase::failure, 0});
      reboot = success && v.reboot_ticked();
    });
    if (reboot) {
      std::lock_guard lock(device_->mutex);
      ++device_->log.reboots;
    }
    end(ConnectionEnd::closed);
  }

  std::shared_ptr<LoopbackSite::Device> device_;
  std::atomic<UpgradeView*> view_{nullptr};
  std::recursive_mutex view_mutex_;  // held while the view is told, so set_view waits it out
  std::atomic<platform::ConnectResult> last_result_{platform::ConnectResult::failed};
  std::atomic<int> unacknowledged_at_end_{0};
  std::atomic<std::int64_t> acknowledged_at_end_{-1};
  std::atomic<std::int64_t> stall_ms_{0};

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  bool connected_ = false;
  bool offered_ = false;  // the image is on its way
  bool dropped_ = false;  // let go of by the tool
  bool ended_ = false;
  std::uint64_t image_bytes_ = 0;
  std::uint64_t acknowledged_ = 0;
  // Last: gone first, while the state above is still there.
  std::jthread thread_;
};

}  // namespace

LoopbackSite::LoopbackSite(const std::vector<Listed>& devices) {
  for (const Listed& listed : devices) {
    auto device = std::make_shared<Device>();
    device->ip = listed.ip;
    device->script = listed.script;
    devices_.push_back(std::move(device));
  }
}

LinkFactory LoopbackSite::links() {
  return [devices = devices_](const Target& target) -> std::unique_ptr<DeviceLink> {
    for (const std::shared_ptr<Device>& device : devices) {
      if (device->ip == target.ip) return std::make_unique<LoopbackLink>(device);
    }
    // Nobody there.
    auto nobody = std::make_shared<Device>();
    nobody->ip = target.ip;
    nobody->script.ending = LoopbackScript::Ending::refused;
    return std::make_unique<LoopbackLink>(std::move(nobody));
  };
}

LoopbackLog LoopbackSite::log(std::size_t device) const {
  std::lock_guard lock(devices_.at(device)->mutex);
  return devices_.at(device)->log;
}

}  // namespace fleet
