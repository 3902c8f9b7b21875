#pragma once
// How an image check reads to a person.

#include <ostream>
#include <string>

#include "upgrade/image_check.h"

namespace cli {

// What makes the image unusable ("it is not a regular file"); empty for a
// damaged image, whose CRC-32s say it.
std::string unusable_text(const ImageProblem& problem);

// The values the check found, one per line; nothing for what is unknown.
void print_image_values(std::ostream& out, const std::string& path, const ImageCheckResult& report);

// What is wrong with the image and what to do about it (not for a good image).
std::string image_problem_text(const std::string& path, const ImageCheckResult& report);

// The signature's verdict on the line after the CRC-32 result: who signed it,
// that it was not checked, or why it is refused.
std::string signature_line(const ImageCheckResult& report);

// Why the signature check refuses the image (only when signature_refused()).
std::string signature_problem_text(const std::string& path, const ImageCheckResult& report);

// One line each on the trusted key files that were skipped: "who: ignored ...".
void print_key_problems(std::ostream& err, const std::string& who, const ImageCheckResult& report);

}  // namespace cli
