#pragma once
// The real device link: TCP to the device's upgrade port, over a connection
// of its own (which shows no boxes: the outcome says what went wrong) or over
// one it borrows (the dialog's own, whose boxes and timeouts stay as its
// owner set them).

#include <memory>

#include "fleet/device_link.h"
#include "upgrade/app_upgrade.h"

namespace fleet {

class TcpLink final : public DeviceLink {
 public:
  // A connection of its own.
  TcpLink();
  // The connection given, which outlives the link.
  explicit TcpLink(AppUpgrade& borrowed);
  ~TcpLink() override;

  void set_view(UpgradeView* view) override { upgrade_->set_dialog(view); }
  UpgradeView* view() const override { return upgrade_->dialog(); }
  bool shared() const override { return !own_; }
  int connect(const char* ip, std::uint16_t port, std::stop_token stop) override {
    return upgrade_->connect(ip, port, std::move(stop));
  }
  int send_image(const Image& image, std::stop_token stop) override {
    return upgrade_->send_image(image, std::move(stop));
  }
  void disconnect() override { upgrade_->disconnect(); }
  void stop() override;
  platform::ConnectResult last_connect_result() const override { return upgrade_->last_connect_result(); }
  int last_connect_errno() const override { return upgrade_->last_connect_errno(); }
  int unacknowledged_at_end() const override { return upgrade_->unacknowledged_at_end(); }
  std::int64_t acknowledged_at_end() const override { return upgrade_->acknowledged_at_end(); }
  std::int64_t acknowledged_now() const override { return upgrade_->acknowledged_now(); }
  void set_stall_timeout(std::int64_t ms) override { upgrade_->set_stall_timeout(ms); }

 private:
  std::unique_ptr<AppUpgrade> own_;
  AppUpgrade* upgrade_;
};

}  // namespace fleet
