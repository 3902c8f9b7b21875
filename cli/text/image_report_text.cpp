/*
 * Turns the typed result of an image check into text for a person. The report's state picks the
 * wording: a damaged image is described by its two CRC-32s, an unusable one by its ImageProblem,
 * while the signature's verdict is worded separately. The table of values and the one-sentence
 * error take the reason from the same helper, so the two agree.
 */
#include "cli/text/image_report_text.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/text/printable.h"
#include "cli/text/signature_text.h"
#include "cli/text/words.h"

namespace cli {
namespace {

// A trusted comment may be up to 8 KiB; a line shows the start of it.
constexpr std::size_t COMMENT_WIDTH = 160;

// Eight digits with leading zeros, so 255 gives 0x000000FF. Those ten characters and the
// terminator fit the buffer for any 32-bit value.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

std::string unusable_text(const ImageProblem& p) {
  using Reason = ImageProblem::Reason;
  // A problem may come without a size; the texts that quote one then show a question mark.
  const std::string size = p.size ? std::to_string(*p.size) : std::string("?");
  switch (p.reason) {
    case Reason::missing: return fill(_("cannot read it: %1"), {std::strerror(p.error_number)});
    case Reason::not_regular: return _("it is not a regular file");
    case Reason::shorter_than_trailer:
      return fill(_("it is %1 bytes long, shorter than the %2-byte trailer every image ends with"),
                  {size, std::to_string(IMAGE_TRAILER_SIZE)});
    case Reason::too_large: return fill(_("it is too large for an image (%1 bytes)"), {size});
    case Reason::cannot_open: return fill(_("cannot open it: %1"), {std::strerror(p.error_number)});
    case Reason::no_memory: return fill(_("there is not enough memory to load it (%1 bytes)"), {size});
    // An error number of 0 means there is no system error to quote, so the text stops without a
    // reason.
    case Reason::short_read:
      return p.error_number != 0 ? fill(_("it could not be read completely: %1"), {std::strerror(p.error_number)})
                                 : std::string(_("it could not be read completely"));
    case Reason::image_len_beyond_body:
      return fill(_("its trailer's image_len (%1) is larger than its body (%2 bytes)"),
                  {std::to_string(p.image_len.value_or(0)), std::to_string(p.body_len().value_or(0))});
    // Leads to the empty text below; image_problem_text() words a mismatch itself, from both CRCs.
    case Reason::crc_mismatch: break;
  }
  return "";
}

void print_image_values(std::ostream& out, const std::string& path, const ImageCheckResult& report) {
  const ImageCheckResult::Values v = report.values();
  // A label, then its value at the same column on every line.
  std::vector<std::pair<std::string, std::string>> lines;
  lines.emplace_back(_("image"), printable(path, 0));
  if (v.body_len) lines.emplace_back(_("body length"), fill(_("%1 bytes"), {std::to_string(*v.body_len)}));
  if (v.image_len) lines.emplace_back("image_len", std::to_string(*v.image_len));
  if (v.image_crc) lines.emplace_back("image_crc", hex(*v.image_crc));
  if (v.computed_crc) lines.emplace_back(_("computed CRC"), hex(*v.computed_crc));
  switch (report.state()) {
    case ImageCheckResult::State::good: lines.emplace_back(_("result"), _("CRC-32 matches")); break;
    case ImageCheckResult::State::damaged: lines.emplace_back(_("result"), _("CRC-32 mismatch")); break;
    case ImageCheckResult::State::unusable:
      // The unusable state must come with a problem: it is dereferenced unchecked.
      lines.emplace_back(_("result"), fill(_("unusable: %1"), {unusable_text(*report.problem())}));
      break;
  }
  if (report.signature) lines.emplace_back(_("signature"), signature_line(report));
  // The column grows with the widest label but is at least 12, the width of "computed CRC"; with
  // the two added spaces, values then start after 14 columns. display_width() counts columns, not
  // bytes, so translated labels line up too.
  std::size_t width = 12;
  for (const auto& line : lines) width = std::max(width, display_width(line.first));
  for (const auto& line : lines) out << padded(line.first, width + 2) << line.second << '\n';
}

// Call it only for a damaged or unusable report: any state but damaged is taken as unusable, and
// its problem is dereferenced.
std::string image_problem_text(const std::string& path, const ImageCheckResult& report) {
  if (report.state() == ImageCheckResult::State::damaged) {
    const ImageCheckResult::Values v = report.values();
    // Relies on the damaged state having both CRCs set, since neither optional is tested here.
    return fill(_("the image '%1' is damaged: its body's CRC-32 is %2 but its trailer says %3; get a fresh copy of "
                  "the image"),
                {printable(path, 0), hex(*v.computed_crc), hex(*v.image_crc)});
  }
  return fill(_("cannot use the image '%1': %2"), {printable(path, 0), unusable_text(*report.problem())});
}

std::string signature_line(const ImageCheckResult& report) {
  if (!report.signature) return "";
  if (std::holds_alternative<SignatureNotChecked>(*report.signature)) return _("not checked (no trusted key)");
  if (const auto* verified = std::get_if<SignatureVerified>(&*report.signature)) {
    return fill(_("verified: key %1, trusted comment \"%2\""),
                {key_id_text(verified->key_id), comment_text(verified->trusted_comment, COMMENT_WIDTH)});
  }
  // Reached when the verdict is neither unchecked nor verified; std::get throws if it is not a
  // refusal either.
  return fill(_("refused: %1"), {refusal_text(std::get<SignatureRefused>(*report.signature))});
}

std::string signature_problem_text(const std::string& path, const ImageCheckResult& report) {
  // Keeps the std::get below from being reached when there is no refusal to read.
  if (!report.signature_refused()) return "";
  return fill(_("the image '%1' is refused: %2"),
              {printable(path, 0), refusal_text(std::get<SignatureRefused>(*report.signature))});
}

void print_key_problems(std::ostream& err, const std::string& who, const ImageCheckResult& report) {
  for (const KeyFileProblem& problem : report.key_problems) err << who << ": " << key_problem_text(problem) << '\n';
}

}  // namespace cli
