/*
 * Checks an image in one read and turns the outcome into a state, a signer and the values to
 * report. check_image reads the signature file first, since that decides which hashes the image's
 * pass works out and whether the whole file must be held in memory. The verdict is then given on
 * what that same pass read. The accessors derive their answers from read and signature, so nothing
 * else has to be kept in step.
 */
#include "upgrade/image_check.h"

ImageCheckResult::State ImageCheckResult::state() const {
  const ImageProblem* p = problem();
  if (!p) return State::good;
  // An image_len beyond the body counts as unusable, although that file too was read to its end.
  return p->reason == ImageProblem::Reason::crc_mismatch ? State::damaged : State::unusable;
}

bool ImageCheckResult::signature_refused() const {
  return signature && std::holds_alternative<SignatureRefused>(*signature);
}

std::optional<MinisignKeyId> ImageCheckResult::signer() const {
  if (!signature) return std::nullopt;
  if (const auto* verified = std::get_if<SignatureVerified>(&*signature)) return verified->key_id;
  return std::nullopt;
}

ImageCheckResult::Values ImageCheckResult::values() const {
  const auto of_trailer = [](const ImageTrailer& trailer, std::int64_t body_len) {
    // The trailer's CRC stands for the computed one as well, because a good read proves them
    // equal.
    return Values{static_cast<std::uint64_t>(body_len), trailer.image_len(), trailer.image_crc(), trailer.image_crc()};
  };
  if (const auto* image = std::get_if<Image>(&read)) return of_trailer(image->trailer(), image->body_len());
  if (const auto* checked = std::get_if<CheckedImage>(&read)) return of_trailer(checked->trailer, checked->body_len);
  const ImageProblem& p = std::get<ImageProblem>(read);
  return Values{p.body_len(), p.image_len, p.image_crc, p.computed_crc};
}

ImageCheckResult check_image(const std::string& path, KeepImage keep, const TrustedKeys& keys,
                             ImageDigestRequest also, std::stop_token stop) {
  // The signature file first, so that the image's one pass works out what it needs.
  const SignatureCheck signature(path, keys);
  ImageDigestRequest digests = signature.digests();
  // The caller can only add hashes, never switch off one the signature needs.
  digests.blake2b512 = digests.blake2b512 || also.blake2b512;
  digests.sha256 = digests.sha256 || also.sha256;
  ImageCheckResult result;
  result.key_problems = keys.problems;

  if (keep == KeepImage::no && !signature.needs_file_bytes()) {
    ImageCheck check = check_image_file(path.c_str(), stop, digests);
    if (auto* good = std::get_if<CheckedImage>(&check)) {
      result.signature = signature.verdict(good->digests, {});
      result.read = std::move(*good);
      return result;
    }
    ImageProblem& problem = std::get<ImageProblem>(check);
    // After any other problem signature stays empty, and refused() then rests on state() alone.
    if (problem.reason == ImageProblem::Reason::crc_mismatch) result.signature = signature.verdict(problem.digests, {});
    result.read = std::move(problem);
    return result;
  }

  ImageLoad load = read_image(path.c_str(), stop, digests);
  if (auto* image = std::get_if<Image>(&load)) {
    result.signature = signature.verdict(*image);
    if (keep == KeepImage::yes) {
      result.read = std::move(*image);
    } else {
      // Copies the values only, so the whole file's buffer is freed on return.
      result.read = CheckedImage{image->trailer(), image->body_len(), image->digests()};
    }
    return result;
  }
  ImageProblem& problem = std::get<ImageProblem>(load);
  if (problem.reason == ImageProblem::Reason::crc_mismatch) result.signature = signature.verdict(problem.as_read);
  result.read = std::move(problem);
  return result;
}
