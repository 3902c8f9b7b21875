#include "ui/details_pane.h"

#include <QFontDatabase>
#include <QThread>
#include <QTime>

DetailsPane::DetailsPane(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  // Read-only text takes no keys by default; a keyboard user must be able to
  // select it (Shift and the arrows, Ctrl+A) and copy it (Ctrl+C).
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setTabChangesFocus(true);
  // A long path or box wraps: read in a narrow pane, it is all in sight at once.
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setMaximumBlockCount(LINE_LIMIT);
  setUndoRedoEnabled(false);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSizeF(font().pointSizeF());
  setFont(fixed);
}

void DetailsPane::add(const QString& text) {
  Q_ASSERT(QThread::currentThread() == thread());
  QString entry = text;
  while (entry.endsWith(QLatin1Char('\n'))) entry.chop(1);
  const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
  entry.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(time.size() + 1, QLatin1Char(' ')));
  // It follows the newest line unless the user has scrolled up to read.
  appendPlainText(time + QLatin1Char(' ') + entry);
}

QStringList DetailsPane::lines() const {
  return toPlainText().split(QLatin1Char('\n'));
}
