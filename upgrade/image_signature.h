#pragma once
// Whether an image is signed by a trusted key: a minisign signature in
// IMAGE.minisig beside it, checked against the bytes that were read (and will
// be sent), not against the file as it may be by now.
//
// Whether a signature is needed depends on the trusted keys alone, never on
// the image, its name or whether a .minisig happens to lie beside it:
// otherwise whoever can change the image could also make it need none.
//
//   const TrustedKeys keys = load_trusted_keys();
//   ImageLoad load = read_image(path, stop, signature_digests(keys));
//   ...
//   const SignatureVerdict verdict = check_image_signature(path, image, keys);
//   if (std::holds_alternative<SignatureRefused>(verdict)) ...   // send nothing

#include <optional>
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

// The hashes read_image should work out for check_image_signature, so that
// the file is read once: the BLAKE2b-512 when a signature will be needed.
ImageDigestRequest signature_digests(const TrustedKeys& keys);

// Checks the signature of the image read from image_path. image should be read
// with signature_digests(keys); without the hash, it is worked out here from
// the bytes read, in a second pass over them. Reads only the small .minisig;
// starts no thread.
SignatureVerdict check_image_signature(const std::string& image_path, const Image& image, const TrustedKeys& keys);
