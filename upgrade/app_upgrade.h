#pragma once
// The upgrade connection: one TCP connection to port 9800 of a device, over which
// the image goes out and the device's 136-byte status records come back.
// (Contract header: the implementation may add private members.)

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <vector>

#include "platform/socket.h"
#include "platform/worker_thread.h"
#include "upgrade/image_trailer.h"
#include "upgrade/upgrade_view.h"

inline constexpr std::uint16_t UPGRADE_PORT = 9800;
// How long connect waits for a silent address before it gives up.
inline constexpr int CONNECT_TIMEOUT_MS = 20000;

class AppUpgrade {
 public:
  // Starts the receive thread, which idles until there is a connection.
  AppUpgrade();
  // Stops and joins the receive thread, frees the image, closes the socket.
  ~AppUpgrade();
  AppUpgrade(const AppUpgrade&) = delete;
  AppUpgrade& operator=(const AppUpgrade&) = delete;

  // Where status goes; null detaches. Once it returns, the receive thread no
  // longer uses the previous view. Always 0.
  int set_dialog(UpgradeView* view);
  // Reads the image file and checks its body's CRC-32: 0 good, -1 otherwise.
  int load_image(const char* path);
  // Opens the connection: 0 connected, -1 not (after "AppUpgrade::connect error!\n").
  int connect(const char* ip, std::uint16_t port);
  // Sends the trailer and image_len body bytes: 0 all sent, -1 a send failed.
  int send_image();
  void send_reboot();
  // One pass of the receive thread: -1 no connection or it ended, 0 idle for 80 ms.
  int recv_status();
  static void recv_thread(AppUpgrade* self, std::stop_token stop);

  // Beyond the dialog's needs: how the last connect ended, closing the current
  // connection from outside (a stall time-out, the dialog closing), and stopping
  // the receive thread ahead of destruction.
  platform::ConnectResult last_connect_result() const;
  void disconnect();
  void stop();

  // The loaded image (dialog thread only).
  const ImageTrailer& loaded_trailer() const { return trailer; }
  std::int32_t loaded_body_len() const { return body_len; }

 private:
  std::atomic<platform::Socket> sock{platform::NO_SOCKET};
  std::uint8_t* body = nullptr;
  std::int32_t body_len = 0;
  ImageTrailer trailer{};
  std::atomic<UpgradeView*> dlg{nullptr};
  platform::WorkerThread thread;
};

extern AppUpgrade theUpgrade;
