#include "upgrade/crc32.h"

#include <array>
#include <cstring>

#include "upgrade/crc32_paths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KETRA_CRC32_X86 1
#endif

namespace crc32_paths {
namespace {

constexpr std::uint32_t POLY = 0xEDB88320u;

// tables[0] is the classic byte table; tables[k][i] is the value of byte i followed
// by k zero bytes, which lets eight bytes be combined in one step.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_tables() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ POLY : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr auto TABLES = make_tables();
static_assert(TABLES[0][1] == 0x77073096u && TABLES[0][255] == 0x2D02EF8Du);

inline std::uint32_t load_le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

}  // namespace

std::uint32_t by_table(std::uint32_t crc, const std::uint8_t* data, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) crc = (crc >> 8) ^ TABLES[0][(crc ^ data[i]) & 0xFF];
  return crc;
}

std::uint32_t by_slicing8(std::uint32_t crc, const std::uint8_t* data, std::size_t len) {
  while (len >= 8) {
    const std::uint32_t lo = load_le32(data) ^ crc;
    const std::uint32_t hi = load_le32(data + 4);
    crc = TABLES[7][lo & 0xFF] ^ TABLES[6][(lo >> 8) & 0xFF] ^ TABLES[5][(lo >> 16) & 0xFF] ^
          TABLES[4][lo >> 24] ^ TABLES[3][hi & 0xFF] ^ TABLES[2][(hi >> 8) & 0xFF] ^
          TABLES[1][(hi >> 16) & 0xFF] ^ TABLES[0][hi >> 24];
    data += 8;
    len -= 8;
  }
  return by_table(crc, data, len);
}

#ifdef KETRA_CRC32_X86

namespace {

#define KETRA_CLMUL __attribute__((target("pclmul,sse4.1")))

KETRA_CLMUL inline __m128i load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x multiplied by both halves of k, folded onto the next 128 bits.
KETRA_CLMUL inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folds whole 64-byte blocks (len >= 64, a multiple of 16) with the constants of the
// reflected 0xEDB88320 polynomial: x^(4*128+32), x^(4*128-32) for the four-lane fold,
// x^(128+32), x^(128-32) for the single fold, x^64 and the Barrett pair.
KETRA_CLMUL std::uint32_t fold_blocks(std::uint32_t crc, const std::uint8_t* buf, std::size_t len) {
  alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};

  __m128i x1 = _mm_xor_si128(load(buf), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(buf + 16);
  __m128i x3 = load(buf + 32);
  __m128i x4 = load(buf + 48);
  buf += 64;
  len -= 64;

  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  while (len >= 64) {
    // Big images come from memory, not cache: ask for the data well ahead.
    _mm_prefetch(reinterpret_cast<const char*>(buf) + 1024, _MM_HINT_T0);
    x1 = fold(x1, k, load(buf));
    x2 = fold(x2, k, load(buf + 16));
    x3 = fold(x3, k, load(buf + 32));
    x4 = fold(x4, k, load(buf + 48));
    buf += 64;
    len -= 64;
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = fold(x1, k, x2);
  x1 = fold(x1, k, x3);
  x1 = fold(x1, k, x4);
  while (len >= 16) {
    x1 = fold(x1, k, load(buf));
    buf += 16;
    len -= 16;
  }

  // 128 bits down to 64, then Barrett reduction to the 32-bit remainder.
  const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x00), _mm_srli_si128(x, 4));
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), k, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

}  // namespace

std::uint32_t by_clmul(std::uint32_t crc, const std::uint8_t* data, std::size_t len) {
  if (len >= 64) {
    const std::size_t whole = len & ~std::size_t{15};
    crc = fold_blocks(crc, data, whole);
    data += whole;
    len -= whole;
  }
  return by_slicing8(crc, data, len);
}

bool clmul_available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return available;
}

#else

std::uint32_t by_clmul(std::uint32_t crc, const std::uint8_t* data, std::size_t len) {
  return by_slicing8(crc, data, len);
}

bool clmul_available() { return false; }

#endif

}  // namespace crc32_paths

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::int32_t len) {
  if (len <= 0 || data == nullptr) return crc;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const auto n = static_cast<std::size_t>(len);
  return crc32_paths::clmul_available() ? crc32_paths::by_clmul(crc, bytes, n)
                                        : crc32_paths::by_slicing8(crc, bytes, n);
}
