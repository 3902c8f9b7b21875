#pragma once
// The About box: the tool's icon, name and version.

#include "platform/ui/dialog.h"

class CAboutDlg : public platform::ui::Dialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
};
