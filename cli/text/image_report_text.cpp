/*
 * Words an ImageCheckResult for people, as a table of values or as a single sentence. The CRC-32
 * verdict and the signature verdict are separate: state() chooses between good, damaged and
 * unusable, while the optional signature holds one of three alternatives. unusable_text() and
 * signature_line() supply the phrases that the table printer and the sentence builder put in
 * place.
 */
#include "cli/text/image_report_text.h"

#include <cstdio>
#include <cstring>

#include "cli/text/printable.h"
#include "cli/text/signature_text.h"

namespace cli {
namespace {

// A trusted comment may be up to 8 KiB; a line shows the start of it.
constexpr std::size_t COMMENT_WIDTH = 160;

// Eight digits with leading zeros, so two CRCs line up: 255 gives 0x000000FF. That is ten
// characters and a terminator, well inside the buffer.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

std::string unusable_text(const ImageProblem& p) {
  using Reason = ImageProblem::Reason;
  // The size is optional, and "?" stands in for it when the check did not get that far.
  const std::string size = p.size ? std::to_string(*p.size) : std::string("?");
  switch (p.reason) {
    case Reason::missing: return std::string("cannot read it: ") + std::strerror(p.error_number);
    case Reason::not_regular: return "it is not a regular file";
    case Reason::shorter_than_trailer:
      return "it is " + size + " bytes long, shorter than the " + std::to_string(IMAGE_TRAILER_SIZE) +
             "-byte trailer every image ends with";
    case Reason::too_large: return "it is too large for an image (" + size + " bytes)";
    case Reason::cannot_open: return std::string("cannot open it: ") + std::strerror(p.error_number);
    case Reason::no_memory: return "there is not enough memory to load it (" + size + " bytes)";
    case Reason::short_read:
      // With error_number 0 there is no system error to quote, and strerror(0) would add words
      // that mean success.
      return p.error_number != 0 ? std::string("it could not be read completely: ") + std::strerror(p.error_number)
                                 : std::string("it could not be read completely");
    case Reason::image_len_beyond_body:
      return "its trailer's image_len (" + std::to_string(p.image_len.value_or(0)) +
             ") is larger than its body (" + std::to_string(p.body_len().value_or(0)) + " bytes)";
    // Falls out to the empty string: a damaged image is worded by image_problem_text(), which has
    // both CRCs to show.
    case Reason::crc_mismatch: break;
  }
  return "";
}

void print_image_values(std::ostream& out, const std::string& path, const ImageCheckResult& report) {
  // Each value is optional, and one that is absent loses its whole line, so an early failure
  // prints a shorter table.
  const ImageCheckResult::Values v = report.values();
  out << "image         " << printable(path, 0) << '\n';
  if (v.body_len) out << "body length   " << *v.body_len << " bytes\n";
  if (v.image_len) out << "image_len     " << *v.image_len << '\n';
  if (v.image_crc) out << "image_crc     " << hex(*v.image_crc) << '\n';
  if (v.computed_crc) out << "computed CRC  " << hex(*v.computed_crc) << '\n';
  switch (report.state()) {
    case ImageCheckResult::State::good: out << "result        CRC-32 matches\n"; break;
    case ImageCheckResult::State::damaged: out << "result        CRC-32 mismatch\n"; break;
    case ImageCheckResult::State::unusable:
      // Dereferenced without a test: an unusable state has to come with a problem.
      out << "result        unusable: " << unusable_text(*report.problem()) << '\n';
      break;
  }
  if (report.signature) out << "signature     " << signature_line(report) << '\n';
}

// Must not be called for a good image: any state but damaged goes on to dereference problem(). The
// damaged branch likewise counts on both CRCs being present.
std::string image_problem_text(const std::string& path, const ImageCheckResult& report) {
  if (report.state() == ImageCheckResult::State::damaged) {
    const ImageCheckResult::Values v = report.values();
    return "the image '" + printable(path, 0) + "' is damaged: its body's CRC-32 is " + hex(*v.computed_crc) +
           " but its trailer says " + hex(*v.image_crc) + "; get a fresh copy of the image";
  }
  return "cannot use the image '" + printable(path, 0) + "': " + unusable_text(*report.problem());
}

// An absent signature gives an empty string, which is different from a signature that was not
// checked.
std::string signature_line(const ImageCheckResult& report) {
  if (!report.signature) return "";
  if (std::holds_alternative<SignatureNotChecked>(*report.signature)) return "not checked (no trusted key)";
  // get_if() wants a pointer to the variant, hence &* through the optional; it gives null for
  // another alternative instead of throwing.
  if (const auto* verified = std::get_if<SignatureVerified>(&*report.signature)) {
    return "verified: key " + key_id_text(verified->key_id) + ", trusted comment \"" +
           comment_text(verified->trusted_comment, COMMENT_WIDTH) + "\"";
  }
  // Refused is what remains after the two tests above. A fourth alternative in the variant would
  // make std::get throw here.
  return "refused: " + refusal_text(std::get<SignatureRefused>(*report.signature));
}

std::string signature_problem_text(const std::string& path, const ImageCheckResult& report) {
  // This guard is also what makes the std::get below valid.
  if (!report.signature_refused()) return "";
  return "the image '" + printable(path, 0) + "' is refused: " + refusal_text(std::get<SignatureRefused>(*report.signature));
}

void print_key_problems(std::ostream& err, const std::string& who, const ImageCheckResult& report) {
  for (const KeyFileProblem& problem : report.key_problems) err << who << ": " << key_problem_text(problem) << '\n';
}

}  // namespace cli
