// Hand-overs from a worker thread to the GUI thread: the latest value, which
// keeps one value whatever the worker sends, and the bounded batches of items
// that must all arrive.

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/batch_handover.h"
#include "platform/ui/latest_value.h"

using platform::ui::BatchHandover;
using platform::ui::LatestValue;

namespace {

struct Pair {
  int a = -1;
  int b = -1;
};

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> items;
  for (int i = from; i < to; ++i) items.push_back("item-" + std::to_string(i));
  return items;
}

}  // namespace

class WorkerHandoverTest : public QObject {
  Q_OBJECT

 private slots:
  // While the GUI thread is busy, a hundred thousand changes leave one value to
  // show; a change that leaves part of the value alone keeps the earlier part.
  void latest_value_is_one_slot() {
    std::vector<Pair> shown;
    LatestValue<Pair> value([&](const Pair& v) { shown.push_back(v); });
    std::thread worker([&] {
      for (int i = 0; i < 100000; ++i) {
        value.change([i](Pair& v) {
          v.a = i;
          if (i % 1000 == 0) v.b = i;
        });
      }
    });
    worker.join();
    QVERIFY(value.pending());
    QCoreApplication::processEvents();
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].a, 99999);
    QCOMPARE(shown[0].b, 99000);
    QVERIFY(!value.pending());
    QCoreApplication::processEvents();
    QCOMPARE(shown.size(), std::size_t{1});
  }

  // Taken while the worker goes on: every value shown is newer than the one
  // before, and the last one sent is the last one shown.
  void latest_value_never_goes_back() {
    constexpr int last = 200000;
    std::vector<int> shown;
    LatestValue<int> value([&](const int& v) { shown.push_back(v); });
    std::thread worker([&] {
      for (int i = 0; i <= last; ++i) value.post(i);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!shown.empty() && shown.back() == last, 30000);
    worker.join();
    for (std::size_t i = 1; i < shown.size(); ++i) QVERIFY(shown[i] > shown[i - 1]);
  }

  // Oldest first; an item equal to one that waits takes no room; beyond the
  // bound items are dropped and counted; clearing forgets both.
  void batches_are_bounded_and_fold_repeats() {
    std::vector<std::string> delivered;
    BatchHandover handover(100, 1000, [&](std::vector<std::string>& batch) {
      delivered.insert(delivered.end(), batch.begin(), batch.end());
    });
    const std::vector<std::string> items = numbered(0, 250);
    std::thread worker([&] {
      for (int round = 0; round < 3; ++round) {
        for (const std::string& item : items) handover.post(item);
      }
    });
    worker.join();
    QCOMPARE(handover.waiting(), std::size_t{100});
    QCOMPARE(handover.take_dropped(), std::size_t{3 * 150});
    QCOMPARE(handover.take_dropped(), std::size_t{0});
    QCoreApplication::processEvents();
    QCOMPARE(delivered, numbered(0, 100));

    std::thread more([&] {
      for (const std::string& item : numbered(0, 150)) handover.post(item);
    });
    more.join();
    handover.clear();
    QCOMPARE(handover.waiting(), std::size_t{0});
    QCOMPARE(handover.take_dropped(), std::size_t{0});
    QCoreApplication::processEvents();
    QCOMPARE(delivered.size(), std::size_t{100});
  }

  // A delivery takes what waits; what comes meanwhile goes out in a later pass
  // of the event loop, after what was queued before it (a click, a paint).
  void other_events_run_between_batches() {
    std::vector<std::size_t> batch_sizes;
    std::size_t delivered = 0;
    BatchHandover* handover_ptr = nullptr;
    BatchHandover handover(1000, 100, [&](std::vector<std::string>& batch) {
      batch_sizes.push_back(batch.size());
      delivered += batch.size();
      if (batch_sizes.size() == 1) {
        std::thread worker([&] {
          for (const std::string& item : numbered(300, 450)) handover_ptr->post(item);
        });
        worker.join();
      }
    });
    handover_ptr = &handover;
    std::thread worker([&] {
      for (const std::string& item : numbered(0, 300)) handover.post(item);
    });
    worker.join();
    std::size_t delivered_at_marker = 0;
    QMetaObject::invokeMethod(
        this, [&] { delivered_at_marker = delivered; }, Qt::QueuedConnection);
    QTRY_COMPARE(delivered, std::size_t{450});
    QCOMPARE(delivered_at_marker, std::size_t{300});
    QCOMPARE(batch_sizes, (std::vector<std::size_t>{300, 150}));
  }

  // Items that trickle in after a batch went out wait for the interval and go
  // out together: the receiver's cost per second is bounded, not per item.
  void a_trickle_is_gathered_per_interval() {
    std::vector<std::size_t> batch_sizes;
    BatchHandover handover(1000, 100, [&](std::vector<std::string>& batch) {
      batch_sizes.push_back(batch.size());
    }, std::chrono::milliseconds(1000));
    const std::vector<std::string> items = numbered(0, 11);
    auto post_from_worker = [&](std::size_t i) {
      std::thread worker([&] { handover.post(items[i]); });
      worker.join();
      QCoreApplication::processEvents();
    };
    post_from_worker(0);
    QCOMPARE(batch_sizes, std::vector<std::size_t>{1});
    for (std::size_t i = 1; i < items.size(); ++i) post_from_worker(i);
    QCOMPARE(batch_sizes, std::vector<std::size_t>{1});
    QTRY_COMPARE(batch_sizes, (std::vector<std::size_t>{1, 10}));
  }
};

QTEST_GUILESS_MAIN(WorkerHandoverTest)
#include "worker_handover_test.moc"
