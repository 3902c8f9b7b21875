#pragma once
// The words of a row's Status cell, and of the reasons behind them: a few
// words each, for a person watching many devices at once.

#include <QString>

#include "fleet/outcome.h"
#include "ui/device_status.h"

// "Waiting", "Sending 40 %", "Waiting to retry (attempt 2 of 3): connect
// refused", "Success, back after 2.1 s", "Failed: connect refused", ...
QString device_status_text(const DeviceStatus& status);

// Why a device did not succeed, in a few words ("connect refused", "hung up
// while burning").
QString reason_text(fleet::Reason reason, fleet::Phase phase);
