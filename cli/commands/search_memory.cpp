/*
 * Records a search's answers in the site's device store and returns the known devices that were
 * not among them. The recording has to come before the question of who is missing, since the
 * answer depends on it.
 */
#include "cli/commands/search_memory.h"

#include <iostream>

#include "cli/text/devices_text.h"
#include "cli/text/words.h"

namespace cli {

std::vector<site::KnownDevice> remember_search(site::DeviceMemory& memory,
                                               const std::vector<discovery::FoundDevice>& found, const char* who) {
  std::vector<site::SeenDevice> answers;
  answers.reserve(found.size());
  for (const discovery::FoundDevice& d : found) answers.push_back({d.id, d.ip, d.mac});
  const site::DeviceMemory::Noted noted = memory.record_search(answers, site::now_millis());
  if (!noted.status.ok()) {
    if (noted.first_failure) {
      std::cerr << who << ": "
                << fill(_("the site's devices are not being remembered: %1"),
                        {store_problem_text(noted.status, memory.path())})
                << '\n';
    }
    // With the search unrecorded, the store cannot tell who missed it, so no device is reported as
    // missing.
    return {};
  }
  return memory.missing().devices;
}

}  // namespace cli
