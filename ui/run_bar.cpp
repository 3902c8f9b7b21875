#include "ui/run_bar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace {
// The words of this part, for its translators.
struct RunBarTr {
  Q_DECLARE_TR_FUNCTIONS(RunBar)
};
}  // namespace


void RunBar::show(const fleet::RunCounts& counts) {
  // The bar's own text, once: a run after a run keeps the first one's.
  if (!run_shown_) {
    own_format_ = bar_->format();
    own_text_visible_ = bar_->isTextVisible();
    run_shown_ = true;
  }
  const QString text = run_progress_text(counts);
  label_->setText(RunBarTr::tr("Devices:"));
  bar_->setValue(counts.total > 0 ? static_cast<int>(counts.settled * 100 / counts.total) : 0);
  bar_->setFormat(text);
  bar_->setTextVisible(true);
  bar_->setAccessibleDescription(text);
}

void RunBar::show_end(const fleet::RunCounts& counts) {
  show(counts);
  if (!counts.halt) {
    bar_->setFormat(run_outcome_text(counts));
    bar_->setAccessibleDescription(run_outcome_text(counts));
  }
  label_->setText(RunBarTr::tr("Done:"));
}

void RunBar::restore() {
  if (!run_shown_) return;
  run_shown_ = false;
  bar_->setFormat(own_format_);
  bar_->setTextVisible(own_text_visible_);
  bar_->setAccessibleDescription(RunBarTr::tr("How far the device has got, in percent"));
}
