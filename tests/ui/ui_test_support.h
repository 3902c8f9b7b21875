#pragma once
// Helpers for the dialog tests: captured message boxes, image files, a simulated
// device on a loopback address and a UDP peer standing in for the network.

#include <netinet/in.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/device_sim_process.h"

namespace ui_test {

// Records every platform::message_box while it exists, on whatever thread.
class MessageBoxCapture {
 public:
  MessageBoxCapture();
  ~MessageBoxCapture();
  std::vector<std::string> texts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// Writes body_len bytes and a trailer; with a wrong checksum when crc_ok is false.
bool write_image(const QString& path, std::uint32_t body_len, bool crc_ok = true);

// ketra-device-sim listening on address:9800 (the dialog's fixed port), no discovery.
class SimDevice {
 public:
  SimDevice(const QString& address, const QStringList& options);
  bool ready() const { return process_.ready(); }
  QString log() const { return QString::fromStdString(process_.log()); }
  bool wait_for_log(const QString& text, int timeout_ms) const;

 private:
  test_support::DeviceSimProcess process_;
};

// Runs this test program again with args; returns its exit code (-1 if it did
// not exit normally) and what it wrote to standard error.
int run_self(const std::vector<std::string>& args, std::string* error_output);

// A UDP socket on a loopback address and a free port.
class UdpPeer {
 public:
  explicit UdpPeer(const char* address);
  ~UdpPeer();
  std::uint16_t port() const { return port_; }
  // One datagram within timeout_ms, and who sent it; empty text when none came.
  std::string receive(int timeout_ms, sockaddr_in* from = nullptr) const;
  void send_to(const sockaddr_in& to, const std::string& datagram) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
std::uint16_t free_udp_port();

}  // namespace ui_test
