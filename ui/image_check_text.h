#pragma once
// What the dialog says of an image's check (upgrade/image_check.h): the line
// beside the image, and the reasons a key or a signature is refused.

#include <QString>

#include "upgrade/image_check.h"
#include "upgrade/image_signature.h"
#include "upgrade/trusted_keys.h"

// The line beside the image: "CRC-32 good; signed by key 6D1045DEC2665089
// (release 2.1)", "CRC-32 good; not signature-checked", "Damaged: ...".
QString image_check_line(const ImageCheckResult& result);

// Why a trusted key file or folder was skipped, for Details: "Trusted key
// folder skipped: /home/t/.config/ketra/trusted-keys: it can be written by
// other users (owner uid 0, mode 0777)."
QString key_problem_text(const KeyFileProblem& problem);

// Why a signature turns the image down, in a sentence for a box.
QString signature_refusal_text(const SignatureRefused& refused);

// Shows the boxes of an image that may not go out ("crc32 error!" first for a
// damaged one, then "Image file check error!"; a refused signature's reason)
// and returns true; false when it may go out.
bool tell_image_refused(ImageCheckResult& checked);
