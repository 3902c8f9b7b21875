#include "platform/ui/message_box_queue.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <optional>

#include "platform/message_box.h"

namespace platform::ui {

namespace {

// The words of this part, for its translators.
struct MessageBoxesTr {
  Q_DECLARE_TR_FUNCTIONS(MessageBoxes)
};

MessageBoxQueue* bound_queue = nullptr;  // GUI thread

// The text a box shows once repeats and left-out boxes are counted in.
QString with_counts(QString text, std::size_t repeats, std::size_t left_out) {
  if (repeats == 0 && left_out == 0) return text;
  while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  if (repeats > 0) text += QStringLiteral("\n\n") + MessageBoxesTr::tr("... and %n more", nullptr, static_cast<int>(repeats));
  if (left_out > 0) {
    text += QStringLiteral("\n\n") + MessageBoxesTr::tr("%n other messages were left out.", nullptr, static_cast<int>(left_out));
  }
  return text;
}

}  // namespace

void show_warning_box(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

int show_box_with_look(const QString& text, const MessageBoxQueue::Look& look) {
  QMessageBox box(look.information ? QMessageBox::Information : QMessageBox::Warning,
                  QCoreApplication::applicationName(), text, QMessageBox::Ok, QApplication::activeWindow());
  std::vector<QAbstractButton*> buttons;
  for (const MessageBoxQueue::Button& button : look.buttons) {
    buttons.push_back(box.addButton(button.label, QMessageBox::ActionRole));
    buttons.back()->setObjectName(button.name);
    if (!button.stays_open) continue;
    // The box closes on any of its buttons; this one only does its part.
    QObject::disconnect(buttons.back(), &QAbstractButton::clicked, nullptr, nullptr);
    // The action is copied into the connection, and with the box as context the connection ends
    // when the box does.
    QObject::connect(buttons.back(), &QAbstractButton::clicked, &box, [pressed = button.pressed] {
      if (pressed) pressed();
    });
  }
  box.setDefaultButton(QMessageBox::Ok);
  // With action buttons beside OK, Qt finds no escape button by itself, and Escape would not close
  // the box.
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  // OK is not in the vector, so closing with OK or Escape gives -1.
  const auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return pressed == buttons.end() ? -1 : static_cast<int>(pressed - buttons.begin());
}

MessageBoxQueue::MessageBoxQueue(Show show, QObject* parent)
    : QObject(parent),
      show_(show ? show : Show(show_warning_box)),
      show_look_(show ? ShowLook([show](const QString& text, const Look&) {
        show(text);
        return -1;
      })
                      : ShowLook(show_box_with_look)) {}

MessageBoxQueue::~MessageBoxQueue() {
  if (bound_) platform::set_message_box_handler({});
  if (bound_queue == this) bound_queue = nullptr;
}

MessageBoxQueue* MessageBoxQueue::bound() { return bound_queue; }

std::size_t MessageBoxQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void MessageBoxQueue::post(const QString& text) { post(text, Look{}); }

void MessageBoxQueue::post(const QString& text, Look look) {
  const bool here = QThread::currentThread() == thread();
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // A box that is already open has left the deque, so its text asked for again waits as a new
    // box. A repeat keeps the look of the first post and needs no wake-up of its own.
    const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&text](const Waiting& box) { return box.text == text; });
    if (same != waiting_.end()) {
      ++same->repeats;
    } else if (waiting_.size() >= MAX_WAITING) {
      ++left_out_;
    } else {
      waiting_.push_back({text, std::move(look), 0, here});
      wake = !here;
    }
  }
  // One wake-up per box that waits, queued behind what the asking thread has
  // handed over before: a status change shown before its box, say. It carries
  // no data of ours, so ThreadSanitizer sees the hand-over through the mutex.
  if (wake) QMetaObject::invokeMethod(this, "release_one", Qt::QueuedConnection);
  // Outside the block above because drain() locks the same mutex, which is not recursive.
  if (here) drain();
}

void MessageBoxQueue::bind_platform_message_box() {
  bound_ = true;
  bound_queue = this;
  platform::set_message_box_handler(
      // Programs' own texts, in the user's language where they have a
      // translation (those that no window shows itself, "crc32 error!").
      [this](const std::string& text) { post(QCoreApplication::translate("Boxes", text.c_str())); });
}

void MessageBoxQueue::release_one() {
  {
    std::lock_guard lock(mutex_);
    // Boxes posted on the GUI thread are released from the start and are passed over here; each
    // wake-up thus releases the oldest box still waiting for one.
    const auto first = std::find_if(waiting_.begin(), waiting_.end(),
                                    [](const Waiting& box) { return !box.released; });
    if (first != waiting_.end()) first->released = true;
  }
  drain();
}

void MessageBoxQueue::drain() {
  if (draining_) return;  // the open box's loop takes the next one
  draining_ = true;
  for (;;) {
    std::optional<QString> next;
    Look look;
    {
      std::lock_guard lock(mutex_);
      // An unreleased box at the front also holds back released ones behind it, which keeps the
      // order of asking.
      if (!waiting_.empty() && waiting_.front().released) {
        Waiting box = std::move(waiting_.front());
        waiting_.pop_front();
        // The last box that opens tells of those that found no room.
        const std::size_t left_out = waiting_.empty() ? std::exchange(left_out_, 0) : 0;
        next = with_counts(box.text, box.repeats, left_out);
        look = std::move(box.look);
      }
    }
    if (!next) break;
    // Emitted with the mutex free, so a slot may call post() or waiting().
    emit shown(*next);
    if (!look.information && look.buttons.empty()) {
      show_(*next);
      continue;
    }
    const int pressed = show_look_(*next, look);
    // The index comes from a replaceable function, so it is checked before use.
    if (pressed >= 0 && pressed < static_cast<int>(look.buttons.size())) {
      const Button& button = look.buttons[static_cast<std::size_t>(pressed)];
      // The box is closed but draining_ is still set: a box posted by this action waits, and the
      // next pass of the loop opens it.
      if (button.pressed) button.pressed();
    }
  }
  draining_ = false;
}

}  // namespace platform::ui
