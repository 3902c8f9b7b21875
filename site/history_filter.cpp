#include "site/history_filter.h"

#include <algorithm>

namespace site {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_hex(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

}  // namespace

bool HistoryFilter::matches(const HistoryRecord& r) const {
  if (since && r.start < *since) return false;
  if (image_sha256 && !same_hex(r.image_sha256, *image_sha256)) return false;
  if (device && r.ip != *device && r.id != *device && r.mac != *device) return false;
  if (run && r.run != *run) return false;
  if (site && r.site != *site) return false;
  return true;
}

}  // namespace site
