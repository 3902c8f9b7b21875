/*
 * Checks one image and reports the result three ways: values on stdout (as text or JSON), problems
 * on stderr, and an exit code. The check runs once, and the helpers only translate its report, so
 * the three are drawn from the same findings.
 */
#include "cli/check_command.h"

#include <cstdio>
#include <iostream>

#include "cli/exit_codes.h"
#include "cli/image_check.h"
#include "cli/image_report_text.h"
#include "cli/json_output.h"
#include "cli/signature_text.h"

namespace cli {
namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  // An absent value becomes null instead of a missing key, so the JSON object has the same value
  // fields for every image.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

const char* verdict_name(ImageReport::Verdict verdict) {
  switch (verdict) {
    case ImageReport::Verdict::good: return "ok";
    case ImageReport::Verdict::mismatch: return "mismatch";
    // Leaves the switch for the return below it, which also covers a value outside the
    // enumerators. The same pattern is used in refusal_name().
    case ImageReport::Verdict::unusable: break;
  }
  return "unusable";
}

const char* refusal_name(SignatureRefused::Reason reason) {
  using Reason = SignatureRefused::Reason;
  switch (reason) {
    case Reason::no_usable_key: return "no_usable_key";
    case Reason::no_signature_file: return "no_signature_file";
    case Reason::signature_unreadable: return "signature_unreadable";
    case Reason::signature_malformed: return "signature_malformed";
    case Reason::untrusted_key: return "untrusted_key";
    case Reason::file_mismatch: return "file_mismatch";
    case Reason::comment_mismatch: break;
  }
  return "comment_mismatch";
}

// {"state": "not_checked" | "verified" | "refused", ...}; null when the file
// could not be read far enough to tell.
nlohmann::json signature_json(const ImageReport& report) {
  if (!report.signature) return nullptr;
  const SignatureVerdict& verdict = *report.signature;
  if (std::holds_alternative<SignatureNotChecked>(verdict)) return {{"state", "not_checked"}};
  if (const auto* verified = std::get_if<SignatureVerified>(&verdict)) {
    return {{"state", "verified"},
            {"key_id", key_id_text(verified->key_id)},
            {"trusted_comment", comment_text(verified->trusted_comment)}};
  }
  // The other two alternatives have returned by now; std::get would throw if the variant held
  // anything but a refusal.
  const SignatureRefused& refused = std::get<SignatureRefused>(verdict);
  return {{"state", "refused"},
          {"reason", refusal_name(refused.reason)},
          {"key_id", refused.key_id ? nlohmann::json(key_id_text(*refused.key_id)) : nlohmann::json(nullptr)},
          {"detail", refusal_text(refused)}};
}

// 1 for an image that fails its check, 2 for one that cannot be checked.
int exit_code(const ImageReport& report) {
  // The order decides when several things are wrong: an image with a CRC mismatch and no usable
  // key gives EXIT_UNUSABLE, because the key test comes before the mismatch test.
  if (report.verdict == ImageReport::Verdict::unusable) return EXIT_UNUSABLE;
  if (signature_refused(report) &&
      std::get<SignatureRefused>(*report.signature).reason == SignatureRefused::Reason::no_usable_key) {
    return EXIT_UNUSABLE;
  }
  if (report.verdict == ImageReport::Verdict::mismatch || signature_refused(report)) return EXIT_FAILED;
  return EXIT_DONE;
}

}  // namespace

int run_check(const CheckOptions& options) {
  const ImageReport report = check_image(options.image, Keep::nothing);

  if (options.json) {
    nlohmann::json out = {
        {"image", options.image},
        {"result", verdict_name(report.verdict)},
        {"body_len", or_null(report.body_len)},
        {"image_len", or_null(report.image_len)},
        {"image_crc", or_null(report.image_crc)},
        {"computed_crc", or_null(report.computed_crc)},
        {"signature", signature_json(report)},
    };
    // The key is present only when there is a problem to tell, unlike the value fields, which are
    // null when absent.
    if (!report.problem.empty()) out["error"] = report.problem;
    print_json(out);
  } else {
    print_image_values(std::cout, options.image, report);
  }
  // Problems go to stderr in both modes, so stdout holds nothing but the JSON object when --json
  // is given.
  print_key_problems(std::cerr, "ketra check", report);
  if (report.verdict != ImageReport::Verdict::good) {
    std::cerr << "ketra check: " << image_problem_text(options.image, report) << '\n';
  }
  // Independent of the verdict above: an image with both a CRC mismatch and a refused signature
  // gets a line for each.
  if (signature_refused(report)) std::cerr << "ketra check: " << signature_problem_text(options.image, report) << '\n';
  return exit_code(report);
}

}  // namespace cli
