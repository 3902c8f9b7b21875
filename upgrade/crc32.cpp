#include "upgrade/crc32.h"

#include <isa-l/crc.h>

// ISA-L's gzip CRC is the same reflected 0xEDB88320 polynomial with inversion
// on entry and exit; inverting around it gives this variant. It picks the
// fastest code the CPU has (carry-less multiply, AVX-512) at run time.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::int32_t len) {
  if (len <= 0 || data == nullptr) return crc;
  return ~crc32_gzip_refl(~crc, static_cast<const unsigned char*>(data), static_cast<std::uint64_t>(len));
}
