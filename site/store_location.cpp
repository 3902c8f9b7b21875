/*
 * Keeps the journal path up to and including its last slash and appends the store's name:
 * "/srv/h.jsonl" gives "/srv/devices.sqlite", a bare "h.jsonl" the name alone.
 */
#include "site/store_location.h"

namespace site {

std::string device_store_path(const std::string& journal_path) {
  if (journal_path.empty()) return {};
  const std::size_t slash = journal_path.rfind('/');
  if (slash == std::string::npos) return DEVICE_STORE_NAME;
  return journal_path.substr(0, slash + 1) + DEVICE_STORE_NAME;
}

}  // namespace site
