#include "cli/image_check.h"

#include <cstring>
#include <variant>

namespace cli {
namespace {

std::string problem_text(const ImageProblem& p) {
  using Reason = ImageProblem::Reason;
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
      return p.error_number != 0 ? std::string("it could not be read completely: ") + std::strerror(p.error_number)
                                 : std::string("it could not be read completely");
    case Reason::image_len_beyond_body:
      return "its trailer's image_len (" + std::to_string(p.image_len.value_or(0)) +
             ") is larger than its body (" + std::to_string(p.body_len().value_or(0)) + " bytes)";
    case Reason::crc_mismatch: break;
  }
  return "";
}

}  // namespace

ImageReport check_image(const std::string& path, const TrustedKeys& keys) {
  ImageLoad load = read_image(path.c_str(), {}, signature_digests(keys));
  ImageReport report;
  report.key_problems = keys.problems;
  if (Image* image = std::get_if<Image>(&load)) {
    report.signature = check_image_signature(path, *image, keys);
    report.verdict = ImageReport::Verdict::good;
    report.body_len = static_cast<std::uint64_t>(image->body_len());
    report.image_len = image->trailer().image_len();
    report.image_crc = image->trailer().image_crc();
    report.computed_crc = report.image_crc;
    report.image = std::move(*image);
    return report;
  }
  const ImageProblem& problem = std::get<ImageProblem>(load);
  report.verdict = problem.reason == ImageProblem::Reason::crc_mismatch ? ImageReport::Verdict::mismatch
                                                                         : ImageReport::Verdict::unusable;
  report.problem = problem_text(problem);
  report.body_len = problem.body_len();
  report.image_len = problem.image_len;
  report.image_crc = problem.image_crc;
  report.computed_crc = problem.computed_crc;
  // A damaged image is still told apart from a forged one.
  if (report.verdict == ImageReport::Verdict::mismatch) {
    report.signature = check_image_signature(path, problem.as_read, keys);
  }
  return report;
}

bool signature_refused(const ImageReport& report) {
  return report.signature && std::holds_alternative<SignatureRefused>(*report.signature);
}

}  // namespace cli
