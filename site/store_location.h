#pragma once
// Where a site's devices are remembered: devices.sqlite in the folder of its
// history journal, so that a journal every user of a site shares
// (KETRA_HISTORY, --history, the role's /var/lib/ketra) has its devices
// beside it, in the same group, and a journal fetched from a site brings its
// folder's devices along.

#include <string>

namespace site {

inline constexpr const char* DEVICE_STORE_NAME = "devices.sqlite";

// Empty when journal_path is (no place for a history, so none for this).
std::string device_store_path(const std::string& journal_path);

}  // namespace site
