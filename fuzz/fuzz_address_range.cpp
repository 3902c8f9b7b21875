// The ranges of `--range`: any text is either refused with a reason, or a
// range of at most the largest size, with its host bits clear and outside the
// addresses no device has; its hosts lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "discovery/address_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const discovery::ParsedRange parsed = discovery::parse_range(text);
  if (!parsed.range) {
    if (parsed.error.empty()) std::abort();
    return 0;
  }
  if (!parsed.error.empty()) std::abort();
  const discovery::AddressRange r = *parsed.range;
  if (r.prefix < discovery::LARGEST_RANGE_PREFIX || r.prefix > 32) std::abort();
  const std::uint32_t mask = r.prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - r.prefix);
  if ((r.network & ~mask) != 0) std::abort();
  if (r.network >> 24 == 0 || r.network >= 0xE0000000u) std::abort();
  const discovery::HostSpan hosts = discovery::hosts_of(r);
  if (hosts.first > hosts.last || (hosts.first & mask) != r.network || (hosts.last & mask) != r.network) {
    std::abort();
  }
  return 0;
}
