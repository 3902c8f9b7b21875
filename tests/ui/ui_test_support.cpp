/*
 * Sets up what the dialog tests need around them: image files on disk, a simulator process,
 * private settings folders and a second run of the test program itself. Child processes are
 * started through the shared test support, with Qt strings converted to standard ones on the way.
 * The folder variables belong to the whole process, so they must be set before code that reads
 * them runs.
 */
#include "tests/ui/ui_test_support.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <optional>
#include <vector>

#include "site/journal_location.h"
#include "site/store_location.h"
#include "tests/support/child_process.h"
#include "tests/support/image_file.h"
#include "upgrade/crc32.h"
#include "upgrade/image_trailer.h"

namespace ui_test {

bool write_image(const QString& path, std::uint32_t body_len, bool crc_ok) {
  const std::vector<std::uint8_t> body = test_support::pattern(body_len);
  std::optional<std::uint32_t> crc;
  // Flipping the lowest bit guarantees a mismatch with the body's real checksum; otherwise crc
  // stays empty and no override is passed.
  if (!crc_ok) crc = Crc32Update(0, body.data(), static_cast<std::int32_t>(body_len)) ^ 0x1;
  const std::string file = QFile::encodeName(path).toStdString();
  test_support::write_image(file, body, std::nullopt, crc);
  // Only the size is compared: a 5000-byte body must give a file of 5000 + IMAGE_TRAILER_SIZE
  // bytes.
  return QFileInfo(path).size() == qint64(body_len) + qint64(IMAGE_TRAILER_SIZE);
}

namespace {

std::vector<std::string> sim_options(const std::string& address, const QStringList& options) {
  // The port is fixed, so simulators running side by side need different addresses.
  std::vector<std::string> all{"--bind", address, "--port", "9800", "--no-discovery"};
  for (const QString& o : options) all.push_back(o.toStdString());
  return all;
}

}  // namespace

SimDevice::SimDevice(const std::string& address, const QStringList& options)
    : process_(sim_options(address, options)) {}

bool SimDevice::wait_for_log(const QString& text, int timeout_ms) const {
  return process_.wait_for_log(text.toStdString(), std::chrono::milliseconds(timeout_ms));
}

PrivateUserFolders::PrivateUserFolders() {
  ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  ::setenv("XDG_STATE_HOME", dir_.path("state").c_str(), 1);
}

int run_self(const std::vector<std::string>& args, std::string* error_output) {
  // The program's own path comes first, as argv[0]; Qt needs an existing application object to
  // supply it.
  std::vector<std::string> all{QCoreApplication::applicationFilePath().toStdString()};
  all.insert(all.end(), args.begin(), args.end());
  test_support::ChildProcess self(std::move(all));
  if (!self.started()) return -1;
  // Bounded so that a copy that hangs fails the test instead of stalling it.
  const std::optional<int> code = self.wait(std::chrono::minutes(2));
  if (error_output) *error_output = self.err();
  // A timeout leaves code empty, so it yields -1 just like an abnormal end.
  return code && self.exited_normally() ? *code : -1;
}

void forget_known_devices() {
  const std::string store = site::device_store_path(site::default_journal_path());
  // The side files go together with the store, so no leftover log outlives it; unlink results are
  // ignored because a file may not exist.
  for (const char* part : {"", "-wal", "-shm"}) ::unlink((store + part).c_str());
}

}  // namespace ui_test
