#pragma once
// How a signature check and the trusted keys read to a person. The signer's
// trusted comment and the names found in the key folders are shown printable
// only: they come from whoever made the files.

#include <string>

#include "upgrade/image_signature.h"
#include "upgrade/minisign_format.h"
#include "upgrade/trusted_keys.h"

namespace cli {

// As minisign prints it, always 16 digits: "6D1045DEC2665089".
std::string key_id_text(MinisignKeyId id);

// The signer's trusted comment as it may be shown: tabs as spaces, the rest
// through printable() (max_width as there).
std::string comment_text(const std::string& comment, std::size_t max_width = 0);

// "the file ends before line 4", "line 2 is not base64", ...
std::string format_problem_text(const MinisignFormatProblem& problem);

// Why the image is refused, one clause: "it is signed by key 0123456789ABCDEF,
// which is not trusted".
std::string refusal_text(const SignatureRefused& refused);

// Where the keys are looked for, for the words of a missing key:
// "/etc/ketra/trusted-keys or /root/.config/ketra/trusted-keys".
std::string key_folders_text(const TrustedKeys& keys);

// "ignored the trusted key file '/etc/.../a.pub': line 2 is not base64".
std::string key_problem_text(const KeyFileProblem& problem);

}  // namespace cli
