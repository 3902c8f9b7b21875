#pragma once
// Whether an image is signed by a trusted key: a minisign signature in
// IMAGE.minisig beside it, checked against the bytes that were read (and will
// be sent), not against the file as it may be by now.
//
// Whether a signature is needed depends on the trusted keys alone, never on
// the image, its name or whether a .minisig happens to lie beside it:
// otherwise whoever can change the image could also make it need none.
//
// The signature file is read first, so that the image's one read works out
// what the signature needs:
//
//   const TrustedKeys keys = load_trusted_keys();
//   const SignatureCheck signature(path, keys);
//   ImageLoad load = read_image(path, stop, signature.digests());
//   ...
//   const SignatureVerdict verdict = signature.verdict(image);
//   if (std::holds_alternative<SignatureRefused>(verdict)) ...   // send nothing

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "upgrade/image.h"
#include "upgrade/minisign_format.h"
#include "upgrade/small_file.h"
#include "upgrade/trusted_keys.h"

// No trusted key: the image goes out unsigned, as before signatures existed.
struct SignatureNotChecked {};

struct SignatureVerified {
  MinisignKeyId key_id = 0;
  // As the signer wrote it, any bytes but NUL and line ends: shown through a
  // filter for printable text.
  std::string trusted_comment;
  std::string key_path;  // the trusted key file that verified it
};

struct SignatureRefused {
  enum class Reason {
    no_usable_key,          // key files are in place, but none could be used
    no_signature_file,      // no IMAGE.minisig
    signature_unreadable,   // file_problem says why
    signature_malformed,    // format says what is wrong
    untrusted_key,          // signed, by key_id, which is no trusted key
    file_mismatch,          // the signature is not of this file (key_id)
    comment_mismatch,       // the trusted comment was changed after signing (key_id)
  };
  Reason reason = Reason::no_signature_file;
  std::string signature_path;
  std::optional<MinisignKeyId> key_id;  // once the signature file could be read
  SmallFileProblem file_problem;
  MinisignFormatProblem format;
};

using SignatureVerdict = std::variant<SignatureNotChecked, SignatureVerified, SignatureRefused>;

// Where the signature of the image at image_path is looked for.
std::string signature_path_for(const std::string& image_path);

// One image's signature check, in two steps around the image's read.
class SignatureCheck {
 public:
  // Reads and parses IMAGE.minisig when keys are trusted (only then: see
  // above). Reads only that small file; starts no thread.
  SignatureCheck(const std::string& image_path, const TrustedKeys& keys);

  // What the image's read should work out in its pass: the BLAKE2b-512 of
  // the file for minisign's default signature.
  ImageDigestRequest digests() const;
  // Whether the signature is of the older kind that covers the file itself
  // rather than its hash, so the whole file must be in memory to check it.
  bool needs_file_bytes() const;

  // The verdict on the file read with digests(). file_bytes: the whole file,
  // needed only when needs_file_bytes(); without the hash it is worked out
  // from file_bytes (a second pass), and without either it cannot match.
  SignatureVerdict verdict(const ImageDigests& digests, std::span<const std::uint8_t> file_bytes) const;
  SignatureVerdict verdict(const Image& image) const { return verdict(image.digests(), image.file_bytes()); }

 private:
  std::optional<SignatureVerdict> settled_;  // known before the image is read
  std::optional<MinisignSignature> signature_;
  std::vector<TrustedKey> keys_;  // those with the signature's key id
  std::string signature_path_;
};

// Both steps at once, for an image read without asking for the hash.
SignatureVerdict check_image_signature(const std::string& image_path, const Image& image, const TrustedKeys& keys);
