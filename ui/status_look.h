#pragma once
// How a row's status looks beside its words: an icon of its own shape for
// each kind (a tick, a cross, a question mark, ...), so that no meaning rests
// on colour alone. Each has a colour too, on a disc ringed in the theme's own
// text colour, which keeps it apart from the row in a light, a dark or a
// high-contrast theme; the words stay in the theme's colours.

#include <QIcon>
#include <QString>

#include "ui/device_status.h"

QIcon status_icon(StatusKind kind);
// What a screen reader says for the icon ("cross").
QString status_icon_name(StatusKind kind);
