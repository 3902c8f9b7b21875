#pragma once
// How an image check reads to a person.

#include <ostream>
#include <string>

#include "cli/image_check.h"

namespace cli {

// The values the check found, one per line; nothing for what is unknown.
void print_image_values(std::ostream& out, const std::string& path, const ImageReport& report);

// What is wrong with the image and what to do about it (not for a good image).
std::string image_problem_text(const std::string& path, const ImageReport& report);

}  // namespace cli
