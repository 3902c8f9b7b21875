#pragma once
// What happened while the window was open, a line each with the time: the
// searches and their answers, each upgrade's steps, every box shown. Read-only
// and bounded (the oldest lines go first); its text can be selected with the
// mouse or the keys and copied, to be pasted into a report.

#include <QPlainTextEdit>

class DetailsPane : public QPlainTextEdit {
  Q_OBJECT
 public:
  // Kept lines, a few hours of a busy day.
  static constexpr int LINE_LIMIT = 5000;

  explicit DetailsPane(QWidget* parent = nullptr);

  // The window's thread only. A text of several lines is indented after its
  // first, so each entry still starts with its time.
  void add(const QString& text);
  // The lines as shown, oldest first (tests).
  QStringList lines() const;
};
