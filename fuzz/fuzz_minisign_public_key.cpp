// Key files are put in place by people, copied from mails and web pages: parse
// any bytes as one, as loading the trusted keys does.
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "fuzz/guarded_text.h"
#include "upgrade/minisign_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MINISIGN_PUBLIC_KEY_MAX_BYTES + 16) return 0;
  const MinisignPublicKeyParse parsed =
      parse_minisign_public_key(guarded_text(data, size, MINISIGN_PUBLIC_KEY_MAX_BYTES + 16));
  if (std::holds_alternative<MinisignPublicKey>(parsed) && size > MINISIGN_PUBLIC_KEY_MAX_BYTES) std::abort();
  if (const auto* problem = std::get_if<MinisignFormatProblem>(&parsed)) {
    if (problem->line < 0 || problem->line > 4) std::abort();
  }
  return 0;
}
