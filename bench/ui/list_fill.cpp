// list_fill: the dialog, shown on Qt's offscreen platform, fed 6,500 and then
// 65,000 distinct answers through the real receive path (a UDP socket on
// loopback, the discovery service, AddDevice, the hand-over, the list), in
// turns after a Search each, the median of several rounds. Sizes where each
// side takes long enough to measure on a shared machine (tens of milliseconds
// and more of the dialog's time, not one). What counts is the time the
// dialog's own thread spends until every answer is listed: linear growth makes
// the ratio 10. Prints "ratio list_fill_65k_vs_6500 <v>" and the dialog's peak
// memory.

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <time.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/list_ctrl.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_dlg.h"

namespace {

// Rounds of the large fill; the small one gets three for each so that its
// median is as settled as the large one's.
constexpr int ROUNDS = 10;
constexpr int SMALL_PER_LARGE = 3;
constexpr long SMALL = 6500;
constexpr long LARGE = 65000;
// Answers on their way at once: well within the socket's buffer and the
// dialog's hand-over, so none is dropped and every one is listed.
constexpr long IN_FLIGHT = 3000;

double thread_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      long value = 0;
      status >> value;
      return value;
    }
  }
  return -1;
}

// The middle round by the dialog's time. Not the best: the dialog paints once a
// frame, and a small fill that happens to arrive within one frame, listed in a
// single batch and painted once, is the exception, not what listing costs.
struct Fill;
Fill median(std::vector<Fill> fills);

struct Fill {
  double dialog_cpu = 0;  // seconds on the dialog's thread
  double wall = 0;
  bool complete = false;
};

Fill median(std::vector<Fill> fills) {
  std::sort(fills.begin(), fills.end(),
            [](const Fill& a, const Fill& b) { return a.dialog_cpu < b.dialog_cpu; });
  return fills[fills.size() / 2];
}

std::string answer(long i) {
  char text[256];
  std::snprintf(text, sizeof text,
                "<event><active>search</active><type>ack</type><id>bench-%ld</id>"
                "<ip>10.%ld.%ld.%ld</ip><mac>02:6b:74:%02lx:%02lx:%02lx</mac></event>",
                i, (i >> 16) & 255, (i >> 8) & 255, i & 255, (i >> 16) & 255, (i >> 8) & 255, i & 255);
  return text;
}

// One dialog for every round, its list emptied before each fill as the user
// would have it emptied: every row highlighted and forgotten (a Search that
// nobody answers lists the known devices as missing). Every round lists into
// the same dialog in the same state.
class Bench {
 public:
  Bench() : search_(port_, "127.0.0.1"), dlg_(upgrade_, search_) {
    dlg_.Create();
    dlg_.show();
    list_ = dlg_.findChild<platform::ui::ListCtrl*>(QStringLiteral("IDC_DEVICE_LIST"));
    search_button_ = dlg_.findChild<QPushButton*>(QStringLiteral("IDC_SEARCH"));
    QObject::connect(list_->model(), &QAbstractItemModel::rowsInserted, list_,
                     [this] { listed_.store(list_->GetItemCount()); });
    QCoreApplication::processEvents();
  }

  Fill fill(long answers) {
    list_->selectAll();
    dlg_.forget_selected();
    search_button_->click();
    const auto asked = std::chrono::steady_clock::now();
    while (list_->GetAllItemCount() > 0 && std::chrono::steady_clock::now() - asked < std::chrono::seconds(10)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    listed_.store(0);
    QCoreApplication::processEvents();

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port_.number());
    std::atomic<bool> give_up{false};
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    std::thread device([&] {
      ui_test::UdpPeer peer("127.0.0.1");
      for (long i = 0; i < answers && !give_up.load(); ++i) {
        while (i - listed_.load() >= IN_FLIGHT && !give_up.load()) std::this_thread::yield();
        peer.send_to(to, answer(i));
      }
    });
    QTimer tick;  // wakes the loop now and then, in case an answer was lost
    tick.start(100);
    while (listed_.load() < answers) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) break;
    }
    // Listed and shown: the last rows are painted too.
    QCoreApplication::processEvents();
    Fill result;
    result.dialog_cpu = thread_cpu_seconds() - cpu_start;
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.complete = listed_.load() == answers;
    give_up.store(true);
    device.join();
    return result;
  }

 private:
  ui_test::TestPort port_;
  AppUpgrade upgrade_;
  DeviceSearch search_;
  CMainDlg dlg_;
  platform::ui::ListCtrl* list_ = nullptr;
  QPushButton* search_button_ = nullptr;
  std::atomic<long> listed_{0};
};

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process, so every round lists into memory the
  // process already has: the page faults of a first touch, costly in a virtual
  // machine, would otherwise fall on some rounds and not on others.
  ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
  QApplication app(argc, argv);
  Bench bench;
  std::vector<Fill> small, large;
  auto measure = [&bench](long answers, std::vector<Fill>& fills) {
    const Fill f = bench.fill(answers);
    if (!f.complete) {
      std::printf("list_fill: %ld answers were not all listed\n", answers);
      std::exit(1);
    }
    fills.push_back(f);
  };
  for (int round = 0; round < ROUNDS; ++round) {
    for (int i = 0; i < SMALL_PER_LARGE; ++i) measure(SMALL, small);
    measure(LARGE, large);
  }
  const Fill small_median = median(small);
  const Fill large_median = median(large);
  std::printf("list_fill: %ld answers: %.4f s on the dialog's thread (%.3f s to list all)\n", SMALL,
              small_median.dialog_cpu, small_median.wall);
  std::printf("list_fill: %ld answers: %.4f s on the dialog's thread (%.3f s to list all)\n", LARGE,
              large_median.dialog_cpu, large_median.wall);
  std::printf("list_fill: peak memory of the dialog %.1f MiB\n", status_kib("VmHWM:") / 1024.0);
  std::printf("ratio list_fill_65k_vs_6500 %.3f\n", large_median.dialog_cpu / small_median.dialog_cpu);
  return 0;
}
