/*
 * Settles whether one of the trusted keys signed an image, in two steps around the image's read.
 * The constructor does all that needs no image: it either stores a final verdict in settled_ or
 * leaves a parsed signature_ and at least one candidate in keys_. From these, digests() and
 * needs_file_bytes() tell the read what to supply, and verdict() tries each candidate on it.
 * signature_ may be empty once settled_ is set, so settled_ is tested first everywhere.
 */
#include "upgrade/image_signature.h"

#include <vector>

#include "upgrade/file_hashes.h"
#include "upgrade/sodium_ready.h"

namespace {

using Refusal = SignatureRefused::Reason;

SignatureRefused refused(Refusal reason, const std::string& signature_path,
                         std::optional<MinisignKeyId> key_id = std::nullopt) {
  SignatureRefused r;
  r.reason = reason;
  r.signature_path = signature_path;
  r.key_id = key_id;
  return r;
}

bool verifies(const std::array<std::uint8_t, 64>& signature, const std::uint8_t* message, std::size_t len,
              const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, len, key.key.data()) == 0;
}

// The global signature covers the file's signature and the trusted comment,
// so neither can be swapped for another one made by the same key.
bool comment_verifies(const MinisignSignature& s, const MinisignPublicKey& key) {
  // The signed bytes are the 64 of the signature directly followed by the comment, so a comment of
  // 20 bytes gives 84.
  std::vector<std::uint8_t> signed_text(s.signature.begin(), s.signature.end());
  signed_text.insert(signed_text.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  return verifies(s.comment_signature, signed_text.data(), signed_text.size(), key);
}

}  // namespace

// The suffix goes after the full name: fw.bin gives fw.bin.minisig, not fw.minisig.
std::string signature_path_for(const std::string& image_path) { return image_path + ".minisig"; }

SignatureCheck::SignatureCheck(const std::string& image_path, const TrustedKeys& keys)
    : signature_path_(signature_path_for(image_path)) {
  if (!keys.required()) {
    settled_ = SignatureNotChecked{};
    return;
  }
  // Keys that are required but unusable refuse every image; otherwise a broken key file would turn
  // the check off.
  if (keys.keys.empty()) {
    settled_ = refused(Refusal::no_usable_key, signature_path_);
    return;
  }
  SmallFileRead read = read_small_file(signature_path_, MINISIGN_SIGNATURE_MAX_BYTES);
  if (const SmallFileProblem* problem = std::get_if<SmallFileProblem>(&read)) {
    SignatureRefused r = refused(problem->reason == SmallFileProblem::Reason::missing ? Refusal::no_signature_file
                                                                                      : Refusal::signature_unreadable,
                                 signature_path_);
    r.file_problem = *problem;
    settled_ = r;
    return;
  }
  MinisignSignatureParse parsed = parse_minisign_signature(std::get<std::string>(read));
  if (const MinisignFormatProblem* format = std::get_if<MinisignFormatProblem>(&parsed)) {
    SignatureRefused r = refused(Refusal::signature_malformed, signature_path_);
    r.format = *format;
    settled_ = r;
    return;
  }
  signature_ = std::get<MinisignSignature>(parsed);
  // Key ids are random and short: two trusted keys may share one, so each
  // with the signature's id is tried.
  for (const TrustedKey& trusted : keys.keys) {
    if (trusted.key.key_id == signature_->key_id) keys_.push_back(trusted);
  }
  // Settling here also makes digests() ask for nothing, so no time goes into hashing an image that
  // is refused anyway.
  if (keys_.empty()) settled_ = refused(Refusal::untrusted_key, signature_path_, signature_->key_id);
}

ImageDigestRequest SignatureCheck::digests() const {
  ImageDigestRequest request;
  request.blake2b512 = !settled_ && signature_->algorithm == MinisignSignature::Algorithm::prehashed;
  return request;
}

bool SignatureCheck::needs_file_bytes() const {
  return !settled_ && signature_->algorithm == MinisignSignature::Algorithm::legacy;
}

SignatureVerdict SignatureCheck::verdict(const ImageDigests& digests, std::span<const std::uint8_t> file_bytes) const {
  if (settled_) return *settled_;
  sodium_ready();
  const MinisignSignature& signature = *signature_;
  std::span<const std::uint8_t> message = file_bytes;
  // Declared outside the branch because message becomes a view into it and is still read in the
  // loop below.
  Blake2b512 hash{};
  if (signature.algorithm == MinisignSignature::Algorithm::prehashed) {
    if (digests.blake2b512) {
      hash = *digests.blake2b512;
    } else if (!file_bytes.empty()) {
      hash = blake2b512_of(file_bytes);
    } else {
      return refused(Refusal::file_mismatch, signature_path_, signature.key_id);
    }
    message = hash;
  }
  // Keeps the most telling failure. If two keys share the id and the first verifies the file but
  // not the comment, the result stays comment_mismatch even when the second fails on the file.
  SignatureRefused outcome = refused(Refusal::file_mismatch, signature_path_, signature.key_id);
  for (const TrustedKey& trusted : keys_) {
    if (!verifies(signature.signature, message.data(), message.size(), trusted.key)) continue;
    if (!comment_verifies(signature, trusted.key)) {
      outcome.reason = Refusal::comment_mismatch;
      continue;
    }
    return SignatureVerified{signature.key_id, signature.trusted_comment, trusted.path};
  }
  return outcome;
}

// If the image carries no BLAKE2b-512, a prehashed signature costs a second pass over its bytes in
// memory; an image not read from a file has none to hash and gets file_mismatch.
SignatureVerdict check_image_signature(const std::string& image_path, const Image& image, const TrustedKeys& keys) {
  return SignatureCheck(image_path, keys).verdict(image);
}
