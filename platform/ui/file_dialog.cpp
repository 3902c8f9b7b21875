/*
 * Runs a modal dialog for one existing file and makes the first selection an absolute path;
 * cancelling or an empty selection gives nullopt.
 */
#include "platform/ui/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform::ui {

std::optional<QString> open_file_dialog(QWidget* parent, const QString& filter, const QString& directory) {
  QFileDialog dialog(parent, QString(), directory, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

}  // namespace platform::ui
