#pragma once
// How an attempt reaches one device: a connection that takes the image and
// hands the device's reports to a view, on a thread of its own. TcpLink is
// the real one, TCP to port 9800 (AppUpgrade); LoopbackDevice is a scripted
// device inside the process, so that the engine and the dialog can be tried
// without a device or a simulator process.

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "fleet/target.h"
#include "platform/socket.h"
#include "upgrade/image.h"
#include "upgrade/upgrade_view.h"

namespace fleet {

class DeviceLink {
 public:
  virtual ~DeviceLink() = default;

  // Where the device's reports go (null: nowhere). Once it returns, the
  // previous view is no longer called.
  virtual void set_view(UpgradeView* view) = 0;
  virtual UpgradeView* view() const = 0;
  // A link that others use before and after this attempt (the dialog's own
  // connection): its view is borrowed and given back, never stopped.
  virtual bool shared() const { return false; }

  // 0 connected; -1 not (last_connect_result says why). A stop calls it off.
  virtual int connect(const char* ip, std::uint16_t port, std::stop_token stop) = 0;
  // The trailer and the body: 0 all taken, -1 not. A stop ends it as a failure.
  virtual int send_image(const Image& image, std::stop_token stop) = 0;
  // Drops the connection (or calls off a connect under way).
  virtual void disconnect() = 0;
  // Its thread is done with; nothing more is told to the view.
  virtual void stop() = 0;

  virtual platform::ConnectResult last_connect_result() const = 0;
  virtual int last_connect_errno() const = 0;
  // Of the connection that ended last: bytes the device had not taken in,
  // and bytes it acknowledged in all (-1: unknown).
  virtual int unacknowledged_at_end() const = 0;
  virtual std::int64_t acknowledged_at_end() const = 0;
  // Of the connection open now: bytes acknowledged so far (-1: none open, or unknown).
  virtual std::int64_t acknowledged_now() const = 0;
  // A device silent for this long is dropped (0: never).
  virtual void set_stall_timeout(std::int64_t ms) = 0;
};

// Makes the link for an attempt at a device.
using LinkFactory = std::function<std::unique_ptr<DeviceLink>(const Target& device)>;

}  // namespace fleet
