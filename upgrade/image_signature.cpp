#include "upgrade/image_signature.h"

#include <vector>

#include "upgrade/file_hashes.h"
#include "upgrade/sodium_ready.h"

namespace {

using Reason = SignatureRefused::Reason;

SignatureRefused refused(Reason reason, const std::string& signature_path) {
  SignatureRefused r;
  r.reason = reason;
  r.signature_path = signature_path;
  return r;
}

bool verifies(const std::array<std::uint8_t, 64>& signature, const std::uint8_t* message, std::size_t len,
              const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, len, key.key.data()) == 0;
}

// The global signature covers the file's signature and the trusted comment,
// so neither can be swapped for another one made by the same key.
bool comment_verifies(const MinisignSignature& s, const MinisignPublicKey& key) {
  std::vector<std::uint8_t> signed_text(s.signature.begin(), s.signature.end());
  signed_text.insert(signed_text.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  return verifies(s.comment_signature, signed_text.data(), signed_text.size(), key);
}

}  // namespace

std::string signature_path_for(const std::string& image_path) { return image_path + ".minisig"; }

ImageDigestRequest signature_digests(const TrustedKeys& keys) {
  ImageDigestRequest request;
  request.blake2b512 = keys.required();
  return request;
}

SignatureVerdict check_image_signature(const std::string& image_path, const Image& image, const TrustedKeys& keys) {
  if (!keys.required()) return SignatureNotChecked{};
  const std::string path = signature_path_for(image_path);
  if (keys.keys.empty()) return refused(Reason::no_usable_key, path);

  SmallFileRead read = read_small_file(path, MINISIGN_SIGNATURE_MAX_BYTES);
  if (const SmallFileProblem* problem = std::get_if<SmallFileProblem>(&read)) {
    if (problem->reason == SmallFileProblem::Reason::missing) return refused(Reason::no_signature_file, path);
    SignatureRefused r = refused(Reason::signature_unreadable, path);
    r.file_problem = *problem;
    return r;
  }
  MinisignSignatureParse parsed = parse_minisign_signature(std::get<std::string>(read));
  if (const MinisignFormatProblem* format = std::get_if<MinisignFormatProblem>(&parsed)) {
    SignatureRefused r = refused(Reason::signature_malformed, path);
    r.format = *format;
    return r;
  }
  const MinisignSignature& signature = std::get<MinisignSignature>(parsed);

  SignatureRefused outcome = refused(Reason::untrusted_key, path);
  outcome.key_id = signature.key_id;
  std::optional<Blake2b512> hash;
  sodium_ready();
  // Key ids are random and short: two trusted keys may share one, so each
  // with the signature's id is tried.
  for (const TrustedKey& trusted : keys.keys) {
    if (trusted.key.key_id != signature.key_id) continue;
    bool file_ok = false;
    if (signature.algorithm == MinisignSignature::Algorithm::prehashed) {
      if (!hash) hash = image.digests().blake2b512 ? *image.digests().blake2b512 : blake2b512_of(image.file_bytes());
      file_ok = verifies(signature.signature, hash->data(), hash->size(), trusted.key);
    } else {
      const std::span<const std::uint8_t> file = image.file_bytes();
      file_ok = verifies(signature.signature, file.data(), file.size(), trusted.key);
    }
    if (!file_ok) {
      outcome.reason = Reason::file_mismatch;
      continue;
    }
    if (!comment_verifies(signature, trusted.key)) {
      outcome.reason = Reason::comment_mismatch;
      continue;
    }
    return SignatureVerified{signature.key_id, signature.trusted_comment, trusted.path};
  }
  return outcome;
}
