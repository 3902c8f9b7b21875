#pragma once
// What a person reads about a site's known devices: how long ago one was
// seen, why the store cannot be used, the devices that did not answer, and
// the table of `ketra devices`.

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "site/known_device.h"
#include "site/store_status.h"

namespace cli {

// "just now", "5 minutes ago", "3 hours ago", "3 days ago" (then rounded down).
std::string ago_text(site::Millis now, site::Millis then);

// Why the store at path cannot be used: "cannot open PATH: Permission
// denied", "PATH is another program's database: left as it is".
std::string store_problem_text(const site::StoreStatus& status, const std::string& path);

// "3 known devices did not answer: dev-8 (10.0.0.8, last seen 3 days ago),
// ...", the first few by name and how many more; empty with none.
std::string missing_devices_text(const std::vector<site::KnownDevice>& missing, site::Millis now);

// A line per device, under a header: ID, IP, MAC, last seen, the last image
// received and how it ended, and whether it answered the last search.
std::string known_devices_table(const std::vector<site::KnownDevice>& devices, site::Millis now);

// [{"id", "ip", "mac", "first_seen", "last_seen", "answered_last_search",
// "last_image": {"name", "sha256", "verdict", "at"} | null}], times in UTC.
nlohmann::json known_devices_json(const std::vector<site::KnownDevice>& devices);

// The entries of `ketra upgrade --json` for the known devices that did not
// answer its search: {"ip", "id", "mac", "result": "skipped", "reason":
// "missing", "detail", "attempts": 0, "last_seen"}; never counted as failed.
nlohmann::json missing_summary_json(const std::vector<site::KnownDevice>& missing, bool with_confirm);

// UTC, ISO 8601 with milliseconds, as the history writes times.
std::string millis_text(site::Millis at);

}  // namespace cli
