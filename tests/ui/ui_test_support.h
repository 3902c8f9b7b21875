#pragma once
// Helpers for the dialog tests: image files and a simulated device on a
// loopback address, in the dialog's terms; message boxes and a UDP peer
// standing in for the network come from the shared test support.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/device_sim_process.h"
#include "tests/support/message_boxes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_network.h"
#include "tests/support/udp_peer.h"

namespace ui_test {

using test_support::AddressBook;
using test_support::MessageBoxCapture;
using test_support::TempDir;
using test_support::TestAddress;
using test_support::TestPort;
using test_support::UdpPeer;

// Where the dialog's fields and signals speak Qt's strings.
inline QString qstr(const std::string& text) { return QString::fromStdString(text); }
// A file's path in a test's own folder.
inline QString file_in(const TempDir& dir, const char* name) { return qstr(dir.path(name)); }

// Writes body_len bytes and a trailer; with a wrong checksum when crc_ok is false.
bool write_image(const QString& path, std::uint32_t body_len, bool crc_ok = true);

// ketra-device-sim listening on address:9800 (the dialog's fixed port), no discovery.
class SimDevice {
 public:
  SimDevice(const std::string& address, const QStringList& options);
  bool ready() const { return process_.ready(); }
  QString log() const { return QString::fromStdString(process_.log()); }
  bool wait_for_log(const QString& text, int timeout_ms) const;

 private:
  test_support::DeviceSimProcess process_;
};

// Points $XDG_CONFIG_HOME and $XDG_STATE_HOME at folders of this process's
// own, where the dialog keeps its settings and the history of upgrades: they
// never touch the user's, and no run sees another's. A static object of each
// test program that opens the dialog, so that it comes before anything reads
// the variables (Qt reads them once):
//   static const ui_test::PrivateUserFolders user_folders;
class PrivateUserFolders {
 public:
  PrivateUserFolders();
  const std::string& path() const { return dir_.path(); }
  // The history's journal as the dialog finds it here.
  std::string journal() const { return dir_.path("state/ketra/history.jsonl"); }

 private:
  test_support::TempDir dir_{"ketra-config"};
};

// Removes the site's known devices that an earlier dialog of this program
// remembered, so that a test starts with none missing.
void forget_known_devices();

// Runs this test program again with args; returns its exit code (-1 if it did
// not exit normally) and what it wrote to standard error.
int run_self(const std::vector<std::string>& args, std::string* error_output);

}  // namespace ui_test
