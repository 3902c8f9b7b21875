#pragma once
// The words of a row's Status cell, and of the reasons behind them: a few
// words each, for a person watching many devices at once.

#include <QString>

#include "fleet/outcome.h"
#include "site/known_device.h"
#include "ui/device_status.h"

// "Waiting", "Sending 40 %", "Waiting to retry (attempt 2 of 3): connect
// refused", "Success, back after 2.1 s", "Failed: connect refused", ...
QString device_status_text(const DeviceStatus& status);

// "Missing, last seen 3 days ago": a known device that did not answer.
QString missing_status_text(site::Millis now, site::Millis last_seen);

// Why a device did not succeed, in a few words ("connect refused", "hung up
// while burning").
QString reason_text(fleet::Reason reason, fleet::Phase phase);
