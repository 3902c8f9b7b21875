/*
 * Turns an ImageReport into words for a person: a table of values, sentences for an unusable image
 * or a refused signature, and lines for skipped key files. Nothing is checked here; the functions
 * only read the report they are given. Paths pass through printable before they are written.
 * signature_line fills the table's last row.
 */
#include "cli/image_report_text.h"

#include <cstdio>

#include "cli/printable.h"
#include "cli/signature_text.h"

namespace cli {
namespace {

// A trusted comment may be up to 8 KiB; a line shows the start of it.
constexpr std::size_t COMMENT_WIDTH = 160;

// Padded with zeros to eight digits, so 0x1A2B reads 0x00001A2B and two CRCs line up. Ten
// characters and the terminator fit in text.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

void print_image_values(std::ostream& out, const std::string& path, const ImageReport& report) {
  out << "image         " << printable(path, 0) << '\n';
  if (report.body_len) out << "body length   " << *report.body_len << " bytes\n";
  if (report.image_len) out << "image_len     " << *report.image_len << '\n';
  if (report.image_crc) out << "image_crc     " << hex(*report.image_crc) << '\n';
  if (report.computed_crc) out << "computed CRC  " << hex(*report.computed_crc) << '\n';
  switch (report.verdict) {
    case ImageReport::Verdict::good: out << "result        CRC-32 matches\n"; break;
    case ImageReport::Verdict::mismatch: out << "result        CRC-32 mismatch\n"; break;
    case ImageReport::Verdict::unusable: out << "result        unusable: " << report.problem << '\n'; break;
  }
  if (report.signature) out << "signature     " << signature_line(report) << '\n';
}

// A mismatch dereferences both CRCs untested, so a report with that verdict must carry image_crc
// and computed_crc. The last return takes every other verdict, a good one included.
std::string image_problem_text(const std::string& path, const ImageReport& report) {
  if (report.verdict == ImageReport::Verdict::mismatch) {
    return "the image '" + printable(path, 0) + "' is damaged: its body's CRC-32 is " + hex(*report.computed_crc) +
           " but its trailer says " + hex(*report.image_crc) + "; get a fresh copy of the image";
  }
  return "cannot use the image '" + printable(path, 0) + "': " + report.problem;
}

std::string signature_line(const ImageReport& report) {
  if (!report.signature) return "";
  if (std::holds_alternative<SignatureNotChecked>(*report.signature)) return "not checked (no trusted key)";
  if (const auto* verified = std::get_if<SignatureVerified>(&*report.signature)) {
    return "verified: key " + key_id_text(verified->key_id) + ", trusted comment \"" +
           comment_text(verified->trusted_comment, COMMENT_WIDTH) + "\"";
  }
  // std::get throws unless the variant holds SignatureRefused, so any further alternative needs
  // its own branch above.
  return "refused: " + refusal_text(std::get<SignatureRefused>(*report.signature));
}

// Relies on signature_refused being true only when signature holds a SignatureRefused.
std::string signature_problem_text(const std::string& path, const ImageReport& report) {
  if (!signature_refused(report)) return "";
  return "the image '" + printable(path, 0) + "' is refused: " + refusal_text(std::get<SignatureRefused>(*report.signature));
}

void print_key_problems(std::ostream& err, const std::string& who, const ImageReport& report) {
  for (const KeyFileProblem& problem : report.key_problems) err << who << ": " << key_problem_text(problem) << '\n';
}

}  // namespace cli
