#include "cli/check_command.h"

#include <cstdio>
#include <iostream>

#include "cli/exit_codes.h"
#include "cli/image_check.h"
#include "cli/image_report_text.h"
#include "cli/json_output.h"

namespace cli {
namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

const char* verdict_name(ImageReport::Verdict verdict) {
  switch (verdict) {
    case ImageReport::Verdict::good: return "ok";
    case ImageReport::Verdict::mismatch: return "mismatch";
    case ImageReport::Verdict::unusable: break;
  }
  return "unusable";
}

}  // namespace

int run_check(const CheckOptions& options) {
  const ImageReport report = check_image(options.image);

  if (options.json) {
    nlohmann::json out = {
        {"image", options.image},
        {"result", verdict_name(report.verdict)},
        {"body_len", or_null(report.body_len)},
        {"image_len", or_null(report.image_len)},
        {"image_crc", or_null(report.image_crc)},
        {"computed_crc", or_null(report.computed_crc)},
    };
    if (!report.problem.empty()) out["error"] = report.problem;
    print_json(out);
  } else {
    print_image_values(std::cout, options.image, report);
  }
  if (report.verdict != ImageReport::Verdict::good) {
    std::cerr << "ketra check: " << image_problem_text(options.image, report) << '\n';
  }
  switch (report.verdict) {
    case ImageReport::Verdict::good: return EXIT_DONE;
    case ImageReport::Verdict::mismatch: return EXIT_FAILED;
    case ImageReport::Verdict::unusable: break;
  }
  return EXIT_UNUSABLE;
}

}  // namespace cli
