// The minisign public key and signature files: what minisign writes is read
// as it meant it, and anything else is refused with the line that is wrong.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "upgrade/minisign_format.h"

namespace {

using Reason = MinisignFormatProblem::Reason;

// Written by minisign 0.11 (-G, then -S with -t, then -S -l): one key, a
// signature of each kind.
const std::string KEY_COMMENT = "untrusted comment: minisign public key 6D1045DEC2665089\n";
// Base64 of 42 bytes: a two-byte algorithm mark, the 8-byte key id and the 32-byte key. 42 divides
// by three, so the 56 characters need no padding.
const std::string KEY_LINE = "RWSJUGbC3kUQbQeYShdkSHaMntYkiUea9v+jfJO1k2LiS0IlwqVjTwrf";
// Strings at namespace scope are built in the order they are defined, so the parts must stay above
// the text that joins them.
const std::string PUBLIC_KEY = KEY_COMMENT + KEY_LINE + "\n";

const std::string SIG_COMMENT = "untrusted comment: signature from minisign secret key\n";
// 74 bytes in 100 characters: the mark, the key id and a 64-byte signature. 74 is two more than a
// multiple of three, hence the single "=" that the padding case below removes.
const std::string SIG_LINE =
    "RUSJUGbC3kUQbXR4UcXYKTQYTVG3Bf4i/GD0D+JWQ0ADt1x6u9iYnmy28LiHZP8ttZ8+eFKiYCAiP9bwSmDTSD5eKp4zpD4ahQw=";
// Kept without a newline, so that each text below sets its own line end.
const std::string TRUSTED = "trusted comment: release 1.2 by me";
// 64 bytes of signature alone, with no mark or id before them: 88 characters ending in "==".
const std::string GLOBAL_LINE =
    "fCcPEWhQYxaZWY1HN874ihRNr1HEBaWoPJ+gphfQIU1iYNVZeY1MlKeW2fZv7l4HGKR+W+jqqdSXOAjDiiJnAg==";
const std::string SIGNATURE = SIG_COMMENT + SIG_LINE + "\n" + TRUSTED + "\n" + GLOBAL_LINE + "\n";

// Starts with the same four characters as KEY_LINE, so a key and a legacy signature differ in
// length, not in their mark.
const std::string LEGACY_SIGNATURE =
    SIG_COMMENT +
    "RWSJUGbC3kUQbawmg0N5Ib4wU6PFc0rxBZECJ1mgJ/LbK9Y38CpObHKyCkKMFStvxnHYoPeXELHoJiuK54w96OBPrIGA5NPUjgQ=\n"
    "trusted comment: timestamp:1797365668\tfile:f.img\n"
    "bMVlGFkKB1PmAcraSa4wkLY94S9M2IUIgGMCN2suJQPoBamiRxZ4/3/RCotA764qu32fHChibTndR84tNMO0AA==\n";

constexpr MinisignKeyId KEY_ID = 0x6D1045DEC2665089ULL;  // what minisign printed

// Changes the first match only. If nothing matches, the test fails here and names the text sought;
// otherwise a case could go on with an unchanged file. EXPECT is used because ASSERT cannot return
// from a function that gives back a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::string::size_type at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(MinisignFormat, ReadsWhatMinisignWrote) {
  const MinisignPublicKeyParse key = parse_minisign_public_key(PUBLIC_KEY);
  ASSERT_TRUE(std::holds_alternative<MinisignPublicKey>(key));
  // The id is stored little-endian and printed most significant digit first.
  EXPECT_EQ(std::get<MinisignPublicKey>(key).key_id, KEY_ID);
  // Bytes 10 and 41 of the 42 decoded. Checking both ends catches a key copied from the wrong
  // offset or cut short.
  EXPECT_EQ(std::get<MinisignPublicKey>(key).key[0], 0x07);  // the key follows "Ed" and the id
  EXPECT_EQ(std::get<MinisignPublicKey>(key).key[31], 0xDF);

  const MinisignSignatureParse prehashed = parse_minisign_signature(SIGNATURE);
  ASSERT_TRUE(std::holds_alternative<MinisignSignature>(prehashed));
  const MinisignSignature& s = std::get<MinisignSignature>(prehashed);
  EXPECT_EQ(s.algorithm, MinisignSignature::Algorithm::prehashed);
  EXPECT_EQ(s.key_id, KEY_ID);
  EXPECT_EQ(s.trusted_comment, "release 1.2 by me");
  // The signature starts at byte 10 of its line, after mark and id, but the comment's signature
  // starts at byte 0 of the fourth line.
  EXPECT_EQ(s.signature[0], 0x74);
  EXPECT_EQ(s.comment_signature[0], 0x7C);

  const MinisignSignatureParse legacy = parse_minisign_signature(LEGACY_SIGNATURE);
  ASSERT_TRUE(std::holds_alternative<MinisignSignature>(legacy));
  EXPECT_EQ(std::get<MinisignSignature>(legacy).algorithm, MinisignSignature::Algorithm::legacy);
  // minisign's own comment has a tab; it is kept as signed.
  EXPECT_EQ(std::get<MinisignSignature>(legacy).trusted_comment, "timestamp:1797365668\tfile:f.img");
}

TEST(MinisignFormat, LineEndsAsEditorsLeaveThem) {
  const std::string without_last_newline = SIGNATURE.substr(0, SIGNATURE.size() - 1);
  // Blank lines are forgiven after the last line only; an empty line in the middle counts as a
  // line, as the "empty signature line" case shows.
  for (const std::string& text : {crlf(SIGNATURE), without_last_newline, SIGNATURE + "\n\r\n\n"}) {
    const MinisignSignatureParse parsed = parse_minisign_signature(text);
    ASSERT_TRUE(std::holds_alternative<MinisignSignature>(parsed)) << text;
    // With CRLF ends, a "\r" left on the comment would fail here; it would also change the text
    // that the global signature covers.
    EXPECT_EQ(std::get<MinisignSignature>(parsed).trusted_comment, "release 1.2 by me");
  }
  EXPECT_TRUE(std::holds_alternative<MinisignPublicKey>(parse_minisign_public_key(crlf(PUBLIC_KEY))));
  EXPECT_TRUE(std::holds_alternative<MinisignPublicKey>(parse_minisign_public_key(KEY_COMMENT + KEY_LINE)));
}

struct HostileCase {
  const char* name;
  std::string text;
  MinisignFormatProblem expected;
};

TEST(MinisignFormat, HostileSignatureFilesAreRefusedWithTheirLine) {
  const std::string two_lines = SIG_COMMENT + SIG_LINE + "\n";
  const std::string three_lines = two_lines + TRUSTED + "\n";
  // Most cases spoil one thing, so that the reason is unambiguous: "RU*J" keeps the length,
  // "hQwAAAA=" is still good base64 but gives 77 bytes, and "iiJn" gives 63. The NUL needs an
  // explicit length, and its literal is split because "\02" would be read as one octal escape.
  // "\ntrusted comment: " has its newline because "untrusted comment: " contains the rest.
  const HostileCase cases[] = {
      {"empty", "", {Reason::empty, 0}},
      {"blank lines only", "\n\r\n \t\n", {Reason::empty, 0}},
      {"one byte over the bound", std::string(MINISIGN_SIGNATURE_MAX_BYTES + 1, 'A'), {Reason::too_large, 0}},
      {"huge, valid at the start", SIGNATURE + std::string(1 << 20, '\n'), {Reason::too_large, 0}},
      {"NUL in the trusted comment", replaced(SIGNATURE, "1.2", std::string("1\0" "2", 3)), {Reason::not_text, 0}},
      {"no untrusted comment", SIG_LINE + "\n" + TRUSTED + "\n" + GLOBAL_LINE + "\n", {Reason::no_untrusted_comment, 1}},
      {"prefix without its space", replaced(SIGNATURE, "untrusted comment: ", "untrusted comment:"),
       {Reason::no_untrusted_comment, 1}},
      {"comment line only", SIG_COMMENT, {Reason::missing_line, 2}},
      {"ends after the signature", two_lines, {Reason::missing_line, 3}},
      {"ends after the trusted comment", three_lines, {Reason::missing_line, 4}},
      {"a character outside base64", replaced(SIGNATURE, "RUSJ", "RU*J"), {Reason::bad_base64, 2}},
      {"padding missing", replaced(SIGNATURE, "hQw=", "hQw"), {Reason::bad_base64, 2}},
      {"space before the base64", replaced(SIGNATURE, "\nRUSJ", "\n RUSJ"), {Reason::bad_base64, 2}},
      {"empty signature line", SIG_COMMENT + "\n" + TRUSTED + "\n" + GLOBAL_LINE + "\n", {Reason::bad_base64, 2}},
      {"a public key where the signature goes", SIG_COMMENT + KEY_LINE + "\n" + TRUSTED + "\n" + GLOBAL_LINE + "\n",
       {Reason::wrong_length, 2}},
      {"signature three bytes longer", replaced(SIGNATURE, "hQw=", "hQwAAAA="), {Reason::wrong_length, 2}},
      // "Xd" in place of "ED": the first four characters carry the algorithm.
      {"unknown algorithm", replaced(SIGNATURE, "RUSJ", "WGSJ"), {Reason::unknown_algorithm, 2}},
      {"no trusted comment prefix", replaced(SIGNATURE, "\ntrusted comment: ", "\ncomment: "),
       {Reason::no_trusted_comment, 3}},
      {"global signature a byte short", replaced(SIGNATURE, "iiJnAg==", "iiJn"), {Reason::wrong_length, 4}},
      {"global signature not base64", replaced(SIGNATURE, "fCcP", "fC\x1bP"), {Reason::bad_base64, 4}},
      {"a fifth line", SIGNATURE + "more\n", {Reason::trailing_text, 5}},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MinisignSignatureParse parsed = parse_minisign_signature(c.text);
    ASSERT_TRUE(std::holds_alternative<MinisignFormatProblem>(parsed));
    // Reason and line are compared together: the right reason on the wrong line fails too.
    EXPECT_EQ(std::get<MinisignFormatProblem>(parsed), c.expected)
        << int(std::get<MinisignFormatProblem>(parsed).reason) << " line " << std::get<MinisignFormatProblem>(parsed).line;
  }
}

TEST(MinisignFormat, ControlCharactersInTheTrustedCommentAreKeptForTheFilterToShow) {
  // Signed as such, they are the signer's: refusing them here would refuse a
  // good signature; the words for a person filter them (cli/signature_text).
  const std::string escape = replaced(SIGNATURE, "release", "\x1b[2J\x07release\x9b");
  const MinisignSignatureParse parsed = parse_minisign_signature(escape);
  ASSERT_TRUE(std::holds_alternative<MinisignSignature>(parsed));
  // The lone \x9b is not valid UTF-8, so the comment must come through byte for byte. The space
  // after it also ends the hex escape, which would otherwise take in the digit 1.
  EXPECT_EQ(std::get<MinisignSignature>(parsed).trusted_comment, "\x1b[2J\x07release\x9b 1.2 by me");
}

TEST(MinisignFormat, EveryCutOfASignatureIsRefused) {
  // A file cut anywhere short of its last line's end, as a failed copy leaves it.
  const std::size_t complete = SIGNATURE.size() - 1;  // without the final newline
  // The longest cut loses the newline and one "=", so incomplete padding must be refused. The text
  // without its newline alone is a good file, and the loop stops before it.
  for (std::size_t len = 0; len < complete; ++len) {
    const MinisignSignatureParse parsed = parse_minisign_signature(SIGNATURE.substr(0, len));
    EXPECT_TRUE(std::holds_alternative<MinisignFormatProblem>(parsed)) << "cut at " << len;
  }
  // Cuts that leave whole groups of four are still valid base64: 52 characters of the key line
  // decode to 39 bytes, and only the length check refuses them.
  for (std::size_t len = 0; len < PUBLIC_KEY.size() - 1; ++len) {
    const MinisignPublicKeyParse parsed = parse_minisign_public_key(PUBLIC_KEY.substr(0, len));
    EXPECT_TRUE(std::holds_alternative<MinisignFormatProblem>(parsed)) << "cut at " << len;
  }
}

TEST(MinisignFormat, HostilePublicKeyFilesAreRefusedWithTheirLine) {
  // The signature line is marked "ED" and is also too long for a key; expecting wrong_length fixes
  // that length is judged before the algorithm. "RWSJ%GbC" has eight characters, so only the "%"
  // is at fault.
  const HostileCase cases[] = {
      {"empty", "", {Reason::empty, 0}},
      {"one byte over the bound", std::string(MINISIGN_PUBLIC_KEY_MAX_BYTES + 1, 'A'), {Reason::too_large, 0}},
      {"NUL", KEY_COMMENT + std::string("\0", 1) + KEY_LINE, {Reason::not_text, 0}},
      {"the bare key, as minisign -G prints it", KEY_LINE + "\n", {Reason::no_untrusted_comment, 1}},
      {"comment only", KEY_COMMENT, {Reason::missing_line, 2}},
      {"not base64", KEY_COMMENT + "RWSJ%GbC\n", {Reason::bad_base64, 2}},
      {"a signature where the key goes", KEY_COMMENT + SIG_LINE + "\n", {Reason::wrong_length, 2}},
      // "ED" marks a prehashed signature; no key is of that kind.
      {"key marked ED", KEY_COMMENT + replaced(KEY_LINE, "RWSJ", "RUSJ") + "\n", {Reason::unknown_algorithm, 2}},
      {"a secret key after it", PUBLIC_KEY + KEY_COMMENT + KEY_LINE + "\n", {Reason::trailing_text, 3}},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MinisignPublicKeyParse parsed = parse_minisign_public_key(c.text);
    ASSERT_TRUE(std::holds_alternative<MinisignFormatProblem>(parsed));
    EXPECT_EQ(std::get<MinisignFormatProblem>(parsed), c.expected)
        << int(std::get<MinisignFormatProblem>(parsed).reason) << " line " << std::get<MinisignFormatProblem>(parsed).line;
  }
}

}  // namespace
