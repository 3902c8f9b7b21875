// Boxes come one after another in the order asked for, even when a box's own
// event loop runs while later requests arrive from other threads.

#include <QCoreApplication>
#include <QTest>
#include <thread>

#include "platform/message_box.h"
#include "platform/ui/message_box_queue.h"

using platform::ui::MessageBoxQueue;

class MessageBoxQueueTest : public QObject {
  Q_OBJECT

 private slots:
  void boxes_never_open_on_top_of_each_other() {
    QStringList opened;
    int open_now = 0;
    int most_open = 0;
    bool first = true;
    std::thread worker;
    MessageBoxQueue* queue_ptr = nullptr;
    // A stand-in for a modal box: it runs the event loop while "open".
    MessageBoxQueue queue([&](const QString& text) {
      opened << text;
      most_open = std::max(most_open, ++open_now);
      if (first) {
        first = false;
        // As an upgrade worker does: its own box, then its result, upon which
        // the GUI thread adds a box of its own.
        worker = std::thread([&] {
          platform::message_box("from worker 1");
          platform::message_box("from worker 2");
          QMetaObject::invokeMethod(
              queue_ptr, [&] { platform::message_box("follow-up"); }, Qt::QueuedConnection);
        });
        worker.join();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
      }
      --open_now;
    });
    queue_ptr = &queue;
    queue.bind_platform_message_box();
    platform::message_box("first");
    QTRY_COMPARE(opened.size(), 4);
    QCOMPARE(opened, (QStringList{"first", "from worker 1", "from worker 2", "follow-up"}));
    QCOMPARE(most_open, 1);
  }

  void unbinds_when_gone() {
    QStringList opened;
    {
      MessageBoxQueue queue([&](const QString& text) { opened << text; });
      queue.bind_platform_message_box();
      platform::message_box("shown");
    }
    platform::message_box("to standard error");
    QCOMPARE(opened, QStringList{"shown"});
  }
};

QTEST_MAIN(MessageBoxQueueTest)
#include "message_box_queue_test.moc"
