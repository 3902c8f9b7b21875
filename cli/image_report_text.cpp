#include "cli/image_report_text.h"

#include <cstdio>

namespace cli {
namespace {

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

void print_image_values(std::ostream& out, const std::string& path, const ImageReport& report) {
  out << "image         " << path << '\n';
  if (report.body_len) out << "body length   " << *report.body_len << " bytes\n";
  if (report.image_len) out << "image_len     " << *report.image_len << '\n';
  if (report.image_crc) out << "image_crc     " << hex(*report.image_crc) << '\n';
  if (report.computed_crc) out << "computed CRC  " << hex(*report.computed_crc) << '\n';
  switch (report.verdict) {
    case ImageReport::Verdict::good: out << "result        CRC-32 matches\n"; break;
    case ImageReport::Verdict::mismatch: out << "result        CRC-32 mismatch\n"; break;
    case ImageReport::Verdict::unusable: out << "result        unusable: " << report.problem << '\n'; break;
  }
}

std::string image_problem_text(const std::string& path, const ImageReport& report) {
  if (report.verdict == ImageReport::Verdict::mismatch) {
    return "the image '" + path + "' is damaged: its body's CRC-32 is " + hex(*report.computed_crc) +
           " but its trailer says " + hex(*report.image_crc) + "; get a fresh copy of the image";
  }
  return "cannot use the image '" + path + "': " + report.problem;
}

}  // namespace cli
