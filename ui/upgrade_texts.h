#pragma once
// The words the dialog shows for an upgrade: the status label for each stage
// the device reports, the box for a device that stopped answering, and why the
// history could not be kept.

#include <QString>
#include <cstdint>

#include "upgrade/upgrade_view.h"

// "Sending:", "Burning:", "Success:", "Failure:".
const char* status_label_text(UpgradePhase phase);

// Why the history's journal could not be opened, read or written: the
// system's words for an errno, or ours for the journal's own refusals.
QString journal_error_text(int error);

// The box after a device was dropped for saying nothing for bound_ms.
QString stall_box_text(std::int64_t bound_ms);
