#pragma once
// What the window remembers from one run to the next: its size and place, the
// folder the last image came from, Reboot, the list's column widths and how
// many devices to upgrade at a time. Kept in ketra/ketra-upgrade-tool.conf
// under $XDG_CONFIG_HOME (~/.config when that is unset). The file is the
// user's to edit or delete: anything in it that is missing, damaged, of the
// wrong type or out of range reads as its default, never as a failure, and
// so does the whole file when it is something else than a small regular file.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "ui/rollout_choice.h"

// As many as ketra upgrade --jobs takes by default.
inline constexpr int DEFAULT_DEVICES_AT_A_TIME = 32;
inline constexpr int MAX_DEVICES_AT_A_TIME = 1024;

struct DialogSettings {
  std::optional<QPoint> position;  // the window frame's top left
  std::optional<QSize> size;       // without the Details pane
  QString image_folder;            // an existing folder, or empty
  bool reboot = false;
  std::vector<int> column_widths;  // in pixels, 0 where the program's own width stays
  int devices_at_a_time = DEFAULT_DEVICES_AT_A_TIME;
  RolloutChoice rollout;  // waves and failure limit of a many-device upgrade
};

// The keys, as they appear in the file ([window] position=..., and so on).
inline constexpr const char* KEY_WINDOW_POSITION = "window/position";
inline constexpr const char* KEY_WINDOW_SIZE = "window/size";
inline constexpr const char* KEY_IMAGE_FOLDER = "image/folder";
inline constexpr const char* KEY_REBOOT = "upgrade/reboot";
inline constexpr const char* KEY_DEVICES_AT_A_TIME = "upgrade/devices_at_a_time";
inline constexpr const char* KEY_COLUMN_WIDTHS = "list/column_widths";
inline constexpr const char* KEY_WAVES = "upgrade/waves";
inline constexpr const char* KEY_MAX_FAILURES = "upgrade/max_failures";

// A settings file larger than this is not the dialog's: it is left unread.
inline constexpr long MAX_SETTINGS_BYTES = 1024 * 1024;

// Where the dialog keeps its settings.
QString dialog_settings_file();
// What file holds, each value checked on its own; the defaults when it is
// not a regular file of at most MAX_SETTINGS_BYTES.
DialogSettings read_dialog_settings(const QString& file);
// Replaces whatever file held (a damaged file too). False when it could not be written.
bool write_dialog_settings(const QString& file, const DialogSettings& settings);

// Where the window goes: the saved size, or first_size when none is saved,
// no smaller than smallest and no larger than the largest screen; the saved
// position only while the window's top edge, where it is taken to be moved,
// lies on one of screens (their available areas), else none (the window
// system's choice).
struct WindowPlace {
  std::optional<QPoint> position;
  QSize size;
};
WindowPlace window_place(const DialogSettings& settings, QSize smallest, QSize first_size,
                         const QList<QRect>& screens);
