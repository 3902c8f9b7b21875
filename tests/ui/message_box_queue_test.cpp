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

  // Workers that ask for the same box over and over while one is open leave
  // one box of each text waiting, the repeats counted into it; the queue
  // never holds more, however many they ask for.
  void repeats_wait_as_one_box() {
    QStringList opened;
    std::size_t most_waiting = 0;
    bool first = true;
    MessageBoxQueue* queue_ptr = nullptr;
    MessageBoxQueue queue([&](const QString& text) {
      opened << text;
      if (!first) return;
      first = false;
      std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
          platform::message_box("Connect failure!");
          platform::message_box("AppUpgrade::connect error!\n");
          most_waiting = std::max(most_waiting, queue_ptr->waiting());
        }
        platform::message_box("once");
      });
      worker.join();
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    });
    queue_ptr = &queue;
    queue.bind_platform_message_box();
    platform::message_box("Connect failure!");  // open while the worker asks
    QTRY_COMPARE(opened.size(), 4);
    QCOMPARE(opened, (QStringList{"Connect failure!", "Connect failure!\n\n... and 999 more",
                                  "AppUpgrade::connect error!\n\n... and 999 more", "once"}));
    QCOMPARE(most_waiting, std::size_t{2});
    QCOMPARE(queue.waiting(), std::size_t{0});
  }

  // So many kinds at once that they cannot all wait: the first ones do, and
  // the last to open says how many were left out.
  void kinds_beyond_the_bound_are_counted() {
    QStringList opened;
    bool first = true;
    MessageBoxQueue queue([&](const QString& text) {
      opened << text;
      if (!first) return;
      first = false;
      std::thread worker([] {
        for (int i = 0; i < 100; ++i) platform::message_box(QStringLiteral("device %1 failed").arg(i).toUtf8().constData());
      });
      worker.join();
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    });
    queue.bind_platform_message_box();
    platform::message_box("first");
    const int shown = 1 + static_cast<int>(MessageBoxQueue::MAX_WAITING);
    QTRY_COMPARE(opened.size(), shown);
    QCOMPARE(opened[1], QStringLiteral("device 0 failed"));
    QCOMPARE(opened.last(), QStringLiteral("device %1 failed\n\n%2 other messages were left out.")
                                .arg(MessageBoxQueue::MAX_WAITING - 1)
                                .arg(100 - MessageBoxQueue::MAX_WAITING));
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

  // A box with a look: the real one has its icon and its buttons, and the
  // button that closed it does its part once it is closed; a queue that shows
  // texts only shows its text and runs nothing.
  void a_box_with_a_look_has_its_icon_and_buttons() {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool open_when_pressed = true;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll.stop();
      icon = box->icon();
      box->findChild<QAbstractButton*>(QStringLiteral("save"))->click();
    });
    int pressed = 0;
    MessageBoxQueue::Look look;
    look.information = true;
    look.buttons.push_back({QStringLiteral("&Copy"), QStringLiteral("copy"), [&] { pressed = 1; }});
    look.buttons.push_back({QStringLiteral("&Save"), QStringLiteral("save"), [&] {
                              pressed = 2;
                              open_when_pressed = QApplication::activeModalWidget() != nullptr;
                            }});
    poll.start(10);
    QCOMPARE(platform::ui::show_box_with_look(QStringLiteral("2 upgraded, 0 failed."), look), 1);
    QCOMPARE(pressed, 0);  // the box only says which
    poll.start(10);
    MessageBoxQueue real;
    real.post(QStringLiteral("2 upgraded, 0 failed."), look);
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(pressed, 2);
    QVERIFY(!open_when_pressed);

    QStringList opened;
    pressed = 0;
    MessageBoxQueue texts([&](const QString& text) { opened << text; });
    texts.post(QStringLiteral("summary"), look);
    QCOMPARE(opened, QStringList{"summary"});
    QCOMPARE(pressed, 0);
  }

  void unbinds_when_gone() {
    QStringList opened;
    {
      MessageBoxQueue queue([&](const QString& text) { opened << text; });
      QCOMPARE(MessageBoxQueue::bound(), nullptr);
      queue.bind_platform_message_box();
      QCOMPARE(MessageBoxQueue::bound(), &queue);
      platform::message_box("shown");
    }
    QCOMPARE(MessageBoxQueue::bound(), nullptr);
    platform::message_box("to standard error");
    QCOMPARE(opened, QStringList{"shown"});
  }
};

QTEST_MAIN(MessageBoxQueueTest)
#include "message_box_queue_test.moc"
