// list_fill: the dialog, shown on Qt's offscreen platform, fed 2,000 and then
// 20,000 distinct answers through the real receive path (a UDP socket on
// loopback, the discovery service, AddDevice, the hand-over, the list), in turns,
// best of several rounds. What counts is the time the dialog's own thread spends
// until every answer is listed: linear growth makes the ratio 10. Prints
// "ratio list_fill_20k_vs_2k <v>" and the dialog's peak memory, then what a
// full list costs.

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <time.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ui/list_ctrl.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_dlg.h"

namespace {

// Rounds of the large fill; the small one, over in a few milliseconds, gets
// three for each so that its best is as settled as the large one's.
constexpr int ROUNDS = 5;
constexpr int SMALL_PER_LARGE = 3;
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

struct Fill {
  double dialog_cpu = 0;  // seconds on the dialog's thread
  double wall = 0;
  bool complete = false;
};

std::string answer(long i) {
  char text[256];
  std::snprintf(text, sizeof text,
                "<event><active>search</active><type>ack</type><id>bench-%ld</id>"
                "<ip>10.%ld.%ld.%ld</ip><mac>02:6b:74:%02lx:%02lx:%02lx</mac></event>",
                i, (i >> 16) & 255, (i >> 8) & 255, i & 255, (i >> 16) & 255, (i >> 8) & 255, i & 255);
  return text;
}

Fill fill_once(long answers) {
  const std::uint16_t port = ui_test::free_udp_port();
  AppUpgrade upgrade;
  DeviceSearch search(port, "127.0.0.1");
  CMainDlg dlg(upgrade, search);
  dlg.Create();
  dlg.show();
  auto* list = dlg.findChild<platform::ui::ListCtrl*>(QStringLiteral("IDC_DEVICE_LIST"));
  std::atomic<long> listed{0};
  QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list,
                   [&] { listed.store(list->GetItemCount()); });
  QCoreApplication::processEvents();

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  std::atomic<bool> give_up{false};
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = thread_cpu_seconds();
  std::thread device([&] {
    ui_test::UdpPeer peer("127.0.0.1");
    for (long i = 0; i < answers && !give_up.load(); ++i) {
      while (i - listed.load() >= IN_FLIGHT && !give_up.load()) std::this_thread::yield();
      peer.send_to(to, answer(i));
    }
  });
  QTimer tick;  // wakes the loop now and then, in case an answer was lost
  tick.start(100);
  while (listed.load() < answers) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) break;
  }
  // Listed and shown: the last rows are painted too.
  QCoreApplication::processEvents();
  Fill result;
  result.dialog_cpu = thread_cpu_seconds() - cpu_start;
  result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.complete = listed.load() == answers;
  give_up.store(true);
  device.join();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process, so every round lists into memory the
  // process already has: the page faults of a first touch, costly in a virtual
  // machine, would otherwise fall on some rounds and not on others.
  ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
  QApplication app(argc, argv);
  Fill best_small, best_large;
  best_small.dialog_cpu = best_large.dialog_cpu = 1e9;
  auto measure = [](long answers, Fill& best) {
    const Fill f = fill_once(answers);
    if (!f.complete) {
      std::printf("list_fill: %ld answers were not all listed\n", answers);
      std::exit(1);
    }
    if (f.dialog_cpu < best.dialog_cpu) best = f;
  };
  for (int round = 0; round < ROUNDS; ++round) {
    for (int i = 0; i < SMALL_PER_LARGE; ++i) measure(2000, best_small);
    measure(20000, best_large);
  }
  std::printf("list_fill: 2,000 answers: %.4f s on the dialog's thread (%.3f s to list all)\n",
              best_small.dialog_cpu, best_small.wall);
  std::printf("list_fill: 20,000 answers: %.4f s on the dialog's thread (%.3f s to list all)\n",
              best_large.dialog_cpu, best_large.wall);
  std::printf("list_fill: peak memory of the dialog %.1f MiB\n", status_kib("VmHWM:") / 1024.0);
  // For the record: what a full list costs.
  const Fill full = fill_once(static_cast<long>(DeviceListFeed::LIST_LIMIT));
  std::printf("list_fill: a full list, 65,536 answers: %.3f s on the dialog's thread (%.3f s to list all);"
              " peak memory then %.1f MiB\n",
              full.dialog_cpu, full.wall, status_kib("VmHWM:") / 1024.0);
  std::printf("ratio list_fill_20k_vs_2k %.3f\n", best_large.dialog_cpu / best_small.dialog_cpu);
  return full.complete ? 0 : 1;
}
