#pragma once
// The progress bar and its label as a many-device run uses them: the label
// says "Devices:", the bar the share done and, in words, the count ("Wave 2 of
// 3: 12 of 40 done, 2 failed"), then how the run ended. The bar's own text
// comes back when a one-device upgrade starts after a run.

#include <QString>

#include "ui/upgrade_choice.h"

class QLabel;
class QProgressBar;

class RunBar {
 public:
  RunBar(QProgressBar* bar, QLabel* label) : bar_(bar), label_(label) {}

  // Where the run stands.
  void show(const fleet::RunCounts& counts);
  // How it ended, in place of the count as it ran ("40 of 40 done" says
  // nothing of the devices never started); after a halt, the halt's line.
  void show_end(const fleet::RunCounts& counts);
  // The bar as it was before the first run, if a run's text is on it.
  void restore();

 private:
  QProgressBar* bar_;
  QLabel* label_;
  QString own_format_;
  bool own_text_visible_ = false;
  bool run_shown_ = false;  // the bar shows a run's text, not its own
};
