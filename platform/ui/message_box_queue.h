#pragma once
// Modal message boxes, one after another in the order they were asked for, on
// the GUI thread whichever thread asks. A box runs its own event loop, so a box
// asked for while another is open waits for it instead of opening on top.
//
// Bounded, however fast workers ask: at most one box of each text waits at a
// time, and a repeat of a waiting one is counted into it, which then ends with
// "... and 37 more". At most MAX_WAITING texts wait; others are left out, and
// the last box to open says how many were. A box from another thread waits
// behind whatever that thread handed over to the GUI thread before it.

#include <QObject>
#include <QString>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace platform::ui {

class MessageBoxQueue : public QObject {
  Q_OBJECT
 public:
  static constexpr std::size_t MAX_WAITING = 16;

  using Show = std::function<void(const QString& text)>;
  // How a box looks beyond its text: whether it tells how something went
  // (the information icon) rather than of a failure (the warning), and
  // buttons beside OK, each of which closes the box and then does its part,
  // or does it with the box left open (Copy: the text is still being read).
  struct Button {
    QString label;
    QString name;  // the button's object name
    std::function<void()> pressed;
    bool stays_open = false;
  };
  struct Look {
    bool information = false;
    std::vector<Button> buttons;
  };
  // Presents one box with its look and returns when it is closed: the index
  // of the button that closed it, -1 for OK.
  using ShowLook = std::function<int(const QString& text, const Look& look)>;
  // show presents one box and returns when it is closed; the default is the
  // warning box with an OK button and the program's name as caption.
  explicit MessageBoxQueue(Show show = {}, QObject* parent = nullptr);
  ~MessageBoxQueue() override;

  // Any thread; never waits for the GUI thread. On the GUI thread the box
  // opens at once unless one is open or an earlier one waits.
  void post(const QString& text);
  // The GUI thread: the same with a look (the buttons run there).
  void post(const QString& text, Look look);
  // Replaces how boxes with a look are shown (tests); by default they are
  // shown as the other boxes are, their buttons left out, when this queue
  // was given a show of its own, else as message boxes with their buttons.
  void set_show_look(ShowLook show) { show_look_ = std::move(show); }

  // Routes platform::message_box here while it exists.
  void bind_platform_message_box();
  // The queue platform::message_box is routed to, if any (GUI thread).
  static MessageBoxQueue* bound();

  // Boxes that wait to open, the open one not counted (any thread).
  std::size_t waiting() const;

 signals:
  // Just before a box opens, with the text it shows, repeats counted in.
  void shown(const QString& text);

 private slots:
  // A wake-up queued by a worker's box: the first box not yet released is now.
  void release_one();

 private:
  struct Waiting {
    QString text;
    Look look;
    std::size_t repeats = 0;
    // Its turn has come in the GUI thread's order: asked for there, or the
    // wake-up queued when a worker asked for it has run.
    bool released = false;
  };

  void drain();

  Show show_;
  ShowLook show_look_;
  mutable std::mutex mutex_;
  std::deque<Waiting> waiting_;  // oldest first
  std::size_t left_out_ = 0;
  bool draining_ = false;  // GUI thread only
  bool bound_ = false;
};

// The warning box with an OK button and the application's name as caption.
void show_warning_box(const QString& text);
// The same with a look: its icon and its buttons.
int show_box_with_look(const QString& text, const MessageBoxQueue::Look& look);

}  // namespace platform::ui
