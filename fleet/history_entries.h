#pragma once
// How an upgrade becomes a record of the history: the image as it records it,
// and one device's outcome with the run it was part of.

#include <optional>
#include <string>

#include "site/history_entry.h"
#include "fleet/outcome.h"
#include "fleet/target.h"
#include "upgrade/image.h"
#include "upgrade/minisign_format.h"

namespace fleet {

// What every record of one run shares.
struct RecordedRun {
  std::string program;  // "ketra" or "ketra-upgrade-tool"
  site::HistoryImage image;
  bool reboot_asked = false;
  std::optional<std::string> run;  // the run's name in the history, when it has one
};

// path: the file as the user named it (only its name is kept). image: read
// with its SHA-256. signer: the trusted key that signed it, if one did.
site::HistoryImage history_image_of(const std::string& path, const Image& image,
                              std::optional<MinisignKeyId> signer = std::nullopt);

// 64 lower-case hex digits; empty when the image was read without its SHA-256.
std::string sha256_hex(const Image& image);

// How the history says a result.
site::HistoryResult history_result(Result result);

// The record of one device that was started: start is when its first attempt
// began, duration_s how long it all took.
site::HistoryEntry history_entry_of(const RecordedRun& run, const Target& target, const DeviceOutcome& outcome,
                              site::UtcTime start, double duration_s);

}  // namespace fleet
