#pragma once
// The words the dialog shows for an upgrade: the status label for each stage
// the device reports, and the box for a device that stopped answering.

#include <QString>
#include <cstdint>

#include "upgrade/upgrade_view.h"

// "Sending:", "Burning:", "Success:", "Failure:".
const char* status_label_text(UpgradePhase phase);

// The box after a device was dropped for saying nothing for bound_ms.
QString stall_box_text(std::int64_t bound_ms);
