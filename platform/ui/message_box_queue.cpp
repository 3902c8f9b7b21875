#include "platform/ui/message_box_queue.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/message_box.h"

namespace platform::ui {

void show_warning_box(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

MessageBoxQueue::MessageBoxQueue(Show show, QObject* parent)
    : QObject(parent),
      show_(show ? std::move(show) : Show(show_warning_box)),
      from_other_threads_(new Handover(this)) {}

MessageBoxQueue::~MessageBoxQueue() {
  if (bound_) platform::set_message_box_handler({});
}

void MessageBoxQueue::post(const QString& text) {
  if (QThread::currentThread() == thread()) {
    enqueue_and_drain(text);
  } else {
    from_other_threads_->post([this, text] { enqueue_and_drain(text); });
  }
}

void MessageBoxQueue::bind_platform_message_box() {
  bound_ = true;
  platform::set_message_box_handler(
      [this](const std::string& text) { post(QString::fromUtf8(text.c_str())); });
}

void MessageBoxQueue::enqueue_and_drain(const QString& text) {
  pending_.push_back(text);
  if (draining_) return;  // the open box's loop takes it next
  draining_ = true;
  while (!pending_.empty()) {
    const QString next = pending_.front();
    pending_.pop_front();
    emit shown(next);
    show_(next);
  }
  draining_ = false;
}

}  // namespace platform::ui
