// ketra-upgrade-demo IMAGE IP PORT [--reboot]: upgrades one device through
// AppUpgrade and prints what the device reports, until the device closes.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/message_box.h"
#include "upgrade/app_upgrade.h"

namespace {

// Prints what AppUpgrade reports and lets main block until the connection is over:
// connection_ended() sets a flag under the mutex, and wait_ended() waits for it.
class PrintingView : public UpgradeView {
 public:
  explicit PrintingView(bool reboot) : reboot_(reboot) {}
  // Ends without a newline, so that a position reported next completes the line.
  void set_status_text(const char* text) override { std::printf("%s", text); }
  void set_progress(int position) override { std::printf(" %d\n", position); }
  bool reboot_ticked() override {
    std::printf("\n%s\n", reboot_ ? "sending the reboot command" : "no reboot");
    return reboot_;
  }
  void connection_ended() override {
    std::lock_guard lock(mutex_);
    ended_ = true;
    ended_changed_.notify_all();
  }
  bool wait_ended(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate covers an end that came before the wait as well as spurious wake-ups. The
    // result is false only if the limit passed without an end.
    return ended_changed_.wait_for(lock, limit, [this] { return ended_; });
  }

 private:
  bool reboot_;
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s IMAGE IP PORT [--reboot]\n", argv[0]);
    return 2;
  }
  const bool reboot = argc > 4 && std::strcmp(argv[4], "--reboot") == 0;
  platform::set_message_box_handler([](const std::string& text) { std::printf("[message] %s\n", text.c_str()); });

  PrintingView view(reboot);
  // Declared after view and so destroyed before it, on the early returns too: the view it points
  // to outlives it.
  AppUpgrade upgrade;
  upgrade.set_dialog(&view);
  // Loading comes before connecting, so an image that is turned down never causes a connection.
  if (upgrade.load_image(argv[1]) != 0) {
    std::printf("Image file check error!\n");
    return 1;
  }
  if (upgrade.connect(argv[2], static_cast<std::uint16_t>(std::atoi(argv[3]))) != 0) {
    std::printf("Connect failure!\n");
    return 1;
  }
  if (upgrade.send_image() != 0) {
    std::printf("Send failure!\n");
    return 1;
  }
  std::printf("image sent: %d body bytes\n", upgrade.loaded_body_len());
  const bool ended = view.wait_ended(std::chrono::seconds(60));
  upgrade.set_dialog(nullptr);
  std::printf(ended ? "the device closed the connection\n" : "gave up waiting for the device\n");
  // 0 says that the device closed the connection in time, not that its burn succeeded; that shows
  // only in the printed reports.
  return ended ? 0 : 1;
}
