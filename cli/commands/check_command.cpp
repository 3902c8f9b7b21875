/*
 * Checks one image file for its CRC-32 and signature and tells the outcome three ways: values on
 * standard output, as text or JSON, problems on standard error, and an exit code. A single report
 * from check_image feeds all three, so they cannot disagree about the file. Parsing fills the
 * options, then the subcommand's callback runs the check and leaves the code in a variable of the
 * caller.
 */
#include "cli/commands/check_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/commands/option_checks.h"
#include "cli/exit_codes.h"
#include "cli/text/image_report_text.h"
#include "cli/text/json_output.h"
#include "cli/text/signature_text.h"
#include "upgrade/image_check.h"
#include "cli/text/words.h"

namespace cli {
namespace {

// The wrapped value and the null are both spelled out as JSON because the two arms of ?: need one
// type. An absent value thus stays in the object as null, and a script finds the same keys for
// every image.
template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// These words are the "result" of the JSON output, so changing one breaks the scripts that compare
// it. The last state leaves the switch by break, which gives the function a return on every path
// without a default that would hide a new state from compiler warnings.
const char* state_name(ImageCheckResult::State state) {
  switch (state) {
    case ImageCheckResult::State::good: return "ok";
    case ImageCheckResult::State::damaged: return "mismatch";
    case ImageCheckResult::State::unusable: break;
  }
  return "unusable";
}

// The "reason" in the JSON, as fixed as the words of state_name and built the same way:
// comment_mismatch is what remains after the switch.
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
nlohmann::json signature_json(const ImageCheckResult& report) {
  if (!report.signature) return nullptr;
  const SignatureVerdict& verdict = *report.signature;
  // The library turns a list of pairs that each begin with a string into an object, not an array,
  // so this becomes {"state": "not_checked"}.
  if (std::holds_alternative<SignatureNotChecked>(verdict)) return {{"state", "not_checked"}};
  if (const auto* verified = std::get_if<SignatureVerified>(&verdict)) {
    return {{"state", "verified"},
            {"key_id", key_id_text(verified->key_id)},
            {"trusted_comment", comment_text(verified->trusted_comment)}};
  }
  // The two other verdicts have returned by now. A further alternative in the variant would make
  // this std::get throw, so it needs a branch above.
  const SignatureRefused& refused = std::get<SignatureRefused>(verdict);
  return {{"state", "refused"},
          {"reason", refusal_name(refused.reason)},
          {"key_id", refused.key_id ? nlohmann::json(key_id_text(*refused.key_id)) : nlohmann::json(nullptr)},
          {"detail", refusal_text(refused)}};
}

// 1 for an image that fails its check, 2 for one that cannot be checked.
int exit_code(const ImageCheckResult& report) {
  // The order decides when several things are wrong at once. A damaged image whose signature is
  // refused for no_usable_key gives 2, not 1, because both reasons for 2 are asked before damage
  // is.
  if (report.state() == ImageCheckResult::State::unusable) return EXIT_UNUSABLE;
  // signature_refused() has to come first: it guards both the dereference of the optional and the
  // std::get after it.
  if (report.signature_refused() &&
      std::get<SignatureRefused>(*report.signature).reason == SignatureRefused::Reason::no_usable_key) {
    return EXIT_UNUSABLE;
  }
  if (report.state() == ImageCheckResult::State::damaged || report.signature_refused()) return EXIT_FAILED;
  return EXIT_DONE;
}

}  // namespace

int run_check(const CheckOptions& options) {
  // Only the report is wanted here, so the check is asked not to keep the image.
  const ImageCheckResult report = check_image(options.image, KeepImage::no, load_trusted_keys());

  if (options.json) {
    // Has to stand before the object is built, since the signature's detail and the error text are
    // worded while it is filled in. As a local of this block it is gone before the lines for
    // standard error are worded.
    const InEnglish for_scripts;  // its texts as scripts read them, in every locale
    const ImageCheckResult::Values v = report.values();
    nlohmann::json out = {
        {"image", options.image},
        {"result", state_name(report.state())},
        {"body_len", or_null(v.body_len)},
        {"image_len", or_null(v.image_len)},
        {"image_crc", or_null(v.image_crc)},
        {"computed_crc", or_null(v.computed_crc)},
        {"signature", signature_json(report)},
    };
    // The problem is dereferenced only in the unusable state; the "error" key is missing
    // otherwise, not null.
    if (report.state() == ImageCheckResult::State::unusable) out["error"] = unusable_text(*report.problem());
    print_json(out);
  } else {
    print_image_values(std::cout, options.image, report);
  }
  print_key_problems(std::cerr, "ketra check", report);
  // Written with --json too: standard output then holds nothing but the object, and a person still
  // sees the reason. An image that is damaged and also refused gets two lines, this one and the
  // signature's.
  if (report.state() != ImageCheckResult::State::good) {
    std::cerr << "ketra check: " << image_problem_text(options.image, report) << '\n';
  }
  if (report.signature_refused()) std::cerr << "ketra check: " << signature_problem_text(options.image, report) << '\n';
  return exit_code(report);
}

}  // namespace cli

namespace cli {

void add_check_command(CLI::App& app, int& exit_code) {
  // Shared, because the parser writes into these fields and runs the callback after this function
  // has returned. The callback's copy of the pointer keeps them alive.
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = app.add_subcommand(
      "check", _("Check an image file's CRC-32 and, once keys are trusted, its signature, as the upgrade does"));
  command->add_option("IMAGE", options->image,
                      _("The image file, of any name (it is judged by its contents, not by a .img "
                        "extension); its signature is IMAGE.minisig"))
      ->required();
  command->add_flag("--json", options->json, _("Print the values as a JSON object"));
  command->footer(_(
      "Trusted keys: minisign public keys (*.pub) in /etc/ketra/trusted-keys and\n"
      "$XDG_CONFIG_HOME/ketra/trusted-keys (~/.config/ketra/trusted-keys). With none, images are not\n"
      "signature-checked; with any, an image needs a signature by one of them.\n"
      "Exit codes: 0 the CRC-32 matches (and the signature is good or not checked); 1 the CRC-32 does\n"
      "not match or the signature is refused; 2 the file cannot be used, or key files are trusted but\n"
      "none of them can be used."));
  // exit_code is held by reference, so the caller's variable must outlive the parsing of app.
  // Inside this function the name means that parameter, not the exit_code function above.
  command->callback([options, &exit_code] { exit_code = run_check(*options); });
}

}  // namespace cli
