/*
 * Checks an image file and its signature and gathers the findings in one ImageReport. The
 * signature check is set up first, because it says which digests it needs; these are then computed
 * in the same pass that checks the image. Depending on whether the bytes are needed afterwards,
 * the image is either only checked or loaded into memory. Both ways fill the report through
 * take_good or take_problem and ask for a signature verdict only when the image is good or its
 * checksum is wrong.
 */
#include "cli/image_check.h"

#include <cstring>
#include <variant>

namespace cli {
namespace {

// Gives the reason as words for the user. A checksum mismatch yields an empty text: its verdict
// and the two checksums in the report already tell it.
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
      // Without an error number there is no system message to add, so the text stops at the plain
      // statement.
      return p.error_number != 0 ? std::string("it could not be read completely: ") + std::strerror(p.error_number)
                                 : std::string("it could not be read completely");
    case Reason::image_len_beyond_body:
      return "its trailer's image_len (" + std::to_string(p.image_len.value_or(0)) +
             ") is larger than its body (" + std::to_string(p.body_len().value_or(0)) + " bytes)";
    case Reason::crc_mismatch: break;
  }
  return "";
}

void take_good(ImageReport& report, const ImageTrailer& trailer, std::int32_t body_len) {
  report.verdict = ImageReport::Verdict::good;
  report.body_len = static_cast<std::uint64_t>(body_len);
  report.image_len = trailer.image_len();
  report.image_crc = trailer.image_crc();
  // A good image is one whose checksum matched, so the stored value is also the computed one.
  report.computed_crc = report.image_crc;
}

// Only a wrong checksum counts as a mismatch; every other reason makes the image unusable. Lengths
// and checksums are copied as the problem holds them.
void take_problem(ImageReport& report, const ImageProblem& problem) {
  report.verdict = problem.reason == ImageProblem::Reason::crc_mismatch ? ImageReport::Verdict::mismatch
                                                                         : ImageReport::Verdict::unusable;
  report.problem = problem_text(problem);
  report.body_len = problem.body_len();
  report.image_len = problem.image_len;
  report.image_crc = problem.image_crc;
  report.computed_crc = problem.computed_crc;
}

}  // namespace

ImageReport check_image(const std::string& path, Keep keep, const TrustedKeys& keys, ImageDigestRequest also) {
  // The signature file first, so that the image's one pass works out what it needs.
  const SignatureCheck signature(path, keys);
  ImageDigestRequest digests = signature.digests();
  // The caller's wishes are added to the signature's needs and can never switch one of those off.
  digests.blake2b512 = digests.blake2b512 || also.blake2b512;
  digests.sha256 = digests.sha256 || also.sha256;
  ImageReport report;
  report.key_problems = keys.problems;

  // The image is loaded if the caller wants to keep it or if the signature can only be judged from
  // the file's bytes. In the second case report.image is filled even with Keep::nothing.
  if (keep == Keep::nothing && !signature.needs_file_bytes()) {
    const ImageCheck check = check_image_file(path.c_str(), {}, digests);
    if (const CheckedImage* good = std::get_if<CheckedImage>(&check)) {
      take_good(report, good->trailer, good->body_len);
      report.signature = signature.verdict(good->digests, {});
      return report;
    }
    const ImageProblem& problem = std::get<ImageProblem>(check);
    take_problem(report, problem);
    // A damaged image is still told apart from a forged one.
    if (report.verdict == ImageReport::Verdict::mismatch) report.signature = signature.verdict(problem.digests, {});
    return report;
  }

  ImageLoad load = read_image(path.c_str(), {}, digests);
  if (Image* image = std::get_if<Image>(&load)) {
    take_good(report, image->trailer(), image->body_len());
    // The verdict must come before the move below, which takes the contents out of image.
    report.signature = signature.verdict(*image);
    report.image = std::move(*image);
    return report;
  }
  const ImageProblem& problem = std::get<ImageProblem>(load);
  take_problem(report, problem);
  if (report.verdict == ImageReport::Verdict::mismatch) report.signature = signature.verdict(problem.as_read);
  return report;
}

// False does not mean that a signature was accepted: it is also the answer when the report holds
// no verdict, as for an unusable image.
bool signature_refused(const ImageReport& report) {
  return report.signature && std::holds_alternative<SignatureRefused>(*report.signature);
}

}  // namespace cli
