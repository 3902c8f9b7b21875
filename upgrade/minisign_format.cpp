/*
 * Parses the text of a key or signature file in one pass. Checks of the whole text come first,
 * then a line reader hands out one line at a time, and the first thing wrong ends the parse with
 * its reason and, where one is to blame, its line number. Base64 lines are decoded into arrays of
 * fixed size, so the field offsets used afterwards are known to be in range. The results own
 * copies of their bytes and don't refer to the input text.
 */
#include "upgrade/minisign_format.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using FormatReason = MinisignFormatProblem::Reason;

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

// The file's lines one after another, each without its "\n" or "\r\n".
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // Each line is a view into the parsed text, valid only as long as that text. A final line end
  // opens no further line: "a\n" gives one line, while "a\n\n" gives "a" and an empty one.
  std::optional<std::string_view> next() {
    if (rest_.empty()) return std::nullopt;
    ++number_;
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  int number() const { return number_; }
  // Nothing but line ends left.
  bool only_line_ends_left() const { return rest_.find_first_not_of("\r\n") == std::string_view::npos; }

 private:
  std::string_view rest_;
  int number_ = 0;
};

MinisignFormatProblem format_problem(FormatReason reason, int line = 0) { return {reason, line}; }

// Strict base64 (the alphabet with + and /, padding required, no spaces) of
// exactly N bytes.
template <std::size_t N>
std::optional<FormatReason> decode(std::string_view b64, std::array<std::uint8_t, N>& out) {
  // An empty line would otherwise decode to zero bytes and be reported as wrong_length instead of
  // bad_base64.
  if (b64.empty()) return FormatReason::bad_base64;
  // Room for whatever the text holds, so a wrong length is told from bad text.
  std::vector<std::uint8_t> bytes(b64.size());
  std::size_t len = 0;
  // With no characters to ignore and no end pointer, decoding fails on a space or on anything left
  // after the padding.
  if (sodium_base642bin(bytes.data(), bytes.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return FormatReason::bad_base64;
  }
  if (len != N) return FormatReason::wrong_length;
  std::memcpy(out.data(), bytes.data(), N);
  return std::nullopt;
}

// Takes the bytes from last to first, so p[0] ends up lowest: 01 02 followed by six zeros gives
// 0x201. The caller must have eight bytes at p.
MinisignKeyId load_key_id(const std::uint8_t* p) {
  MinisignKeyId id = 0;
  for (int i = 7; i >= 0; --i) id = (id << 8) | p[i];
  return id;
}

// What every file is checked for before its lines are looked at.
std::optional<MinisignFormatProblem> whole_file_problem(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) return format_problem(FormatReason::too_large);
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return format_problem(FormatReason::empty);
  if (text.find('\0') != std::string_view::npos) return format_problem(FormatReason::not_text);
  return std::nullopt;
}

// The next line, which must exist; its number goes into `at`.
std::optional<std::string_view> required_line(Lines& lines, int& at) {
  std::optional<std::string_view> line = lines.next();
  at = line ? lines.number() : lines.number() + 1;
  return line;
}

}  // namespace

MinisignPublicKeyParse parse_minisign_public_key(std::string_view text) {
  if (auto p = whole_file_problem(text, MINISIGN_PUBLIC_KEY_MAX_BYTES)) return *p;
  Lines lines(text);
  int at = 0;

  const auto comment = required_line(lines, at);
  // No check for a missing line is needed: whole_file_problem has refused text that is empty or
  // blank, so a first line exists.
  if (!comment->starts_with(UNTRUSTED_PREFIX)) return format_problem(FormatReason::no_untrusted_comment, at);

  const auto key_line = required_line(lines, at);
  if (!key_line) return format_problem(FormatReason::missing_line, at);
  // 2 + 8 + 32 bytes, hence the offsets 2 and 10 below; decode refuses a line of any other length.
  std::array<std::uint8_t, 42> raw{};
  if (auto reason = decode(*key_line, raw)) return format_problem(*reason, at);
  // Public keys come in the one algorithm; "ED" marks signatures only.
  if (raw[0] != 'E' || raw[1] != 'd') return format_problem(FormatReason::unknown_algorithm, at);

  if (!lines.only_line_ends_left()) return format_problem(FormatReason::trailing_text, at + 1);
  MinisignPublicKey key;
  key.key_id = load_key_id(raw.data() + 2);
  std::memcpy(key.key.data(), raw.data() + 10, key.key.size());
  return key;
}

MinisignSignatureParse parse_minisign_signature(std::string_view text) {
  if (auto p = whole_file_problem(text, MINISIGN_SIGNATURE_MAX_BYTES)) return *p;
  Lines lines(text);
  int at = 0;

  const auto comment = required_line(lines, at);
  if (!comment->starts_with(UNTRUSTED_PREFIX)) return format_problem(FormatReason::no_untrusted_comment, at);

  const auto signature_line = required_line(lines, at);
  if (!signature_line) return format_problem(FormatReason::missing_line, at);
  std::array<std::uint8_t, 74> raw{};
  if (auto reason = decode(*signature_line, raw)) return format_problem(*reason, at);
  MinisignSignature signature;
  if (raw[0] == 'E' && raw[1] == 'D') {
    signature.algorithm = MinisignSignature::Algorithm::prehashed;
  } else if (raw[0] == 'E' && raw[1] == 'd') {
    signature.algorithm = MinisignSignature::Algorithm::legacy;
  } else {
    return format_problem(FormatReason::unknown_algorithm, at);
  }
  signature.key_id = load_key_id(raw.data() + 2);
  std::memcpy(signature.signature.data(), raw.data() + 10, signature.signature.size());

  const auto trusted = required_line(lines, at);
  if (!trusted) return format_problem(FormatReason::missing_line, at);
  if (!trusted->starts_with(TRUSTED_PREFIX)) return format_problem(FormatReason::no_trusted_comment, at);
  // May be empty. It is copied because the line is only a view into text.
  signature.trusted_comment = std::string(trusted->substr(TRUSTED_PREFIX.size()));

  const auto global_line = required_line(lines, at);
  if (!global_line) return format_problem(FormatReason::missing_line, at);
  if (auto reason = decode(*global_line, signature.comment_signature)) return format_problem(*reason, at);

  if (!lines.only_line_ends_left()) return format_problem(FormatReason::trailing_text, at + 1);
  return signature;
}

std::string key_id_hex(MinisignKeyId id) {
  char text[24];
  // 16 digits and the closing NUL take 17 of the 24 bytes.
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(id));
  return text;
}
