#pragma once
// The dialog's check of an image before anything is sent, off the window's
// thread: its CRC-32 and, once a key is trusted, its signature, from one read
// of the file, with the SHA-256 the history knows it by. Its words too.

#include <QString>
#include <optional>
#include <stop_token>
#include <vector>

#include "upgrade/image.h"
#include "upgrade/image_signature.h"

struct ImageCheckResult {
  // What the read gave; with keep, the image to send, else only its values.
  std::variant<Image, CheckedImage, ImageProblem> read = ImageProblem{};
  // Once the file was read whole and matched its CRC-32.
  std::optional<SignatureVerdict> signature;
  // Trusted key files that were skipped (each said in Details).
  std::vector<KeyFileProblem> key_problems;

  bool refused() const;
};

// keep: read the image into memory to send it (Upgrade); else stream it
// through a small buffer (the look after Select or a drop).
enum class KeepImage { yes, no };
ImageCheckResult check_image_for_upgrade(const std::string& path, KeepImage keep, std::stop_token stop = {});

// The trusted key that signed it, if one did.
std::optional<MinisignKeyId> signer_of(const ImageCheckResult& result);

// The line beside the image: "CRC-32 good; signed by key 6D1045DEC2665089
// (release 2.1)", "CRC-32 good; not signature-checked", "Damaged: ...".
QString image_check_line(const ImageCheckResult& result);

// Why a trusted key file or folder was skipped, for Details: "Trusted key
// folder skipped: /home/t/.config/ketra/trusted-keys: it can be written by
// other users (owner uid 0, mode 0777)."
QString key_problem_text(const KeyFileProblem& problem);

// Why a signature turns the image down, in a sentence for a box.
QString signature_refusal_text(const SignatureRefused& refused);
