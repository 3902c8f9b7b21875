#pragma once
// The two small text files of minisign, the common tool for signing a file
// with Ed25519, as values: a public key (*.pub) and a detached signature
// (*.minisig). Only the parsing lives here; image_signature.* verifies.
//
//   untrusted comment: <anything>                       a public key
//   base64("Ed" | key id (8) | Ed25519 public key (32))
//
//   untrusted comment: <anything>                       a signature
//   base64(algorithm (2) | key id (8) | signature (64))
//   trusted comment: <text>
//   base64(signature of (signature (64) | text))
//
// The untrusted comment is never used: anyone can change it. A line may end
// in "\r\n". The parsers take the file's bytes, whatever they are, and either
// give a value or say what is wrong; they never read past what they are given.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// minisign's key id: 8 random bytes, stored little-endian, printed by minisign
// as this number in hexadecimal ("6D1045DEC2665089").
using MinisignKeyId = std::uint64_t;
// As minisign prints it: 16 upper-case hex digits, leading zeros kept.
std::string key_id_hex(MinisignKeyId id);

// Far more than either file ever holds (minisign's own limits: 1 KiB for the
// untrusted comment, 8 KiB for the trusted one). Larger files are refused
// unread.
inline constexpr std::size_t MINISIGN_PUBLIC_KEY_MAX_BYTES = 4096;
inline constexpr std::size_t MINISIGN_SIGNATURE_MAX_BYTES = 16384;

struct MinisignPublicKey {
  MinisignKeyId key_id = 0;
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  // What was signed: "ED" the BLAKE2b-512 of the file (minisign's default),
  // "Ed" the file itself (the older form, still accepted).
  enum class Algorithm { prehashed, legacy };

  Algorithm algorithm = Algorithm::prehashed;
  MinisignKeyId key_id = 0;
  std::array<std::uint8_t, 64> signature{};
  // As written after "trusted comment: ", without the line end: the signer's
  // bytes, not checked for anything but NUL, so shown through a filter.
  std::string trusted_comment;
  std::array<std::uint8_t, 64> comment_signature{};
};

// What is wrong with a file that is not what it should be, and on which line
// (1 for the first; 0 for the file as a whole).
struct MinisignFormatProblem {
  enum class Reason {
    empty,
    too_large,              // over the *_MAX_BYTES above
    not_text,               // a NUL byte
    no_untrusted_comment,   // the first line does not start with "untrusted comment: "
    missing_line,           // the file ends before this line
    bad_base64,             // not strict base64 (padding and all)
    wrong_length,           // base64 of the wrong number of bytes
    unknown_algorithm,      // not "Ed"/"ED" (a signature) or "Ed" (a key)
    no_trusted_comment,     // the third line does not start with "trusted comment: "
    trailing_text,          // more than line ends after the last line
  };

  Reason reason = Reason::empty;
  int line = 0;

  friend bool operator==(const MinisignFormatProblem&, const MinisignFormatProblem&) = default;
};

using MinisignPublicKeyParse = std::variant<MinisignPublicKey, MinisignFormatProblem>;
using MinisignSignatureParse = std::variant<MinisignSignature, MinisignFormatProblem>;

MinisignPublicKeyParse parse_minisign_public_key(std::string_view text);
MinisignSignatureParse parse_minisign_signature(std::string_view text);
