#pragma once
// The tool's resources: dialog templates, strings, the icon and the version.

#include <QIcon>
#include <QString>

#include "ketra_version.h"
#include "platform/ui/dialog_template.h"

inline constexpr const char* KETRA_PRODUCT_NAME = "Ketra Upgrade Tool";

const platform::ui::DialogTemplate& main_dialog_template();
const platform::ui::DialogTemplate& about_dialog_template();

// The string with the given id; empty when there is none.
QString LoadString(int id);
// The icon with the given id at 16, 32 and 48 pixels; null when there is none.
QIcon LoadIcon(int id);
