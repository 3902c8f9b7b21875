#pragma once
// A search's answers, remembered in the site's store of its devices (beside
// the history), and the known devices that did not answer it. A store that
// cannot be used is said once on standard error, and the search goes on.

#include <string>
#include <vector>

#include "discovery/found_devices.h"
#include "site/device_memory.h"

namespace cli {

// who: "ketra search", "ketra upgrade". The known devices that did not
// answer, most recently seen first; none when the store could not be used.
std::vector<site::KnownDevice> remember_search(site::DeviceMemory& memory,
                                               const std::vector<discovery::FoundDevice>& found, const char* who);

}  // namespace cli
