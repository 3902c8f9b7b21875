// Boxes come one after another in the order asked for, even when a box's own
// event loop runs while later requests arrive from other threads.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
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

  void the_real_box_warns_with_ok_only_under_the_program_name() {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll.stop();
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    platform::ui::show_warning_box(QStringLiteral("Connect failure!"));
    QCOMPARE(caption, QStringLiteral("message_box_queue_test"));
    QCOMPARE(text, QStringLiteral("Connect failure!"));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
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
