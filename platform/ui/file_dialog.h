#pragma once
// The system's open-file dialog.

#include <QString>
#include <optional>

class QWidget;

namespace platform::ui {

// Lets the user pick one existing file; filter is "Description(*.ext)". Returns
// the chosen file's full path, or nothing when the dialog was cancelled.
std::optional<QString> open_file_dialog(QWidget* parent, const QString& filter);

}  // namespace platform::ui
