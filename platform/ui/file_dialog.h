#pragma once
// The system's open-file dialog.

#include <QString>
#include <optional>

class QWidget;

namespace platform::ui {

// Lets the user pick one existing file; filter is "Description(*.ext)". It opens
// in directory (the dialog's own choice when empty). Returns the chosen file's
// full path, or nothing when the dialog was cancelled.
std::optional<QString> open_file_dialog(QWidget* parent, const QString& filter,
                                        const QString& directory = QString());

}  // namespace platform::ui
