// A signature file lies beside the image and comes with it, from wherever the
// image came: parse any bytes as one, as the signature check does.
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "fuzz/guarded_text.h"
#include "upgrade/minisign_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bound is the parser's to enforce: give it a little more.
  if (size > MINISIGN_SIGNATURE_MAX_BYTES + 16) return 0;
  const MinisignSignatureParse parsed = parse_minisign_signature(guarded_text(data, size, MINISIGN_SIGNATURE_MAX_BYTES + 16));
  if (const auto* signature = std::get_if<MinisignSignature>(&parsed)) {
    // A comment is a part of one line: no line end and no NUL in it.
    if (signature->trusted_comment.find_first_of(std::string_view("\n\0", 2)) != std::string::npos) std::abort();
    if (size > MINISIGN_SIGNATURE_MAX_BYTES) std::abort();
  } else {
    const MinisignFormatProblem& problem = std::get<MinisignFormatProblem>(parsed);
    if (problem.line < 0 || problem.line > 6) std::abort();
  }
  return 0;
}
