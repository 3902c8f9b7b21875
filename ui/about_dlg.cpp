/*
 * Builds the dialog from its template and gives it the main frame icon.
 */
#include "ui/about_dlg.h"

#include "ui/resource.h"
#include "ui/resources.h"

CAboutDlg::CAboutDlg(QWidget* parent) : Dialog(about_dialog_template(), parent) {
  SetIcon(LoadIcon(IDR_MAINFRAME));
}

bool CAboutDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  return true;
}
