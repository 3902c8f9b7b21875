/*
 * Builds the CLI11 validators that the commands' options share, and the --range/--rate pair. Each
 * validator returns an empty string to accept a text and a message to refuse it. finite and bound
 * are the two building blocks, and the named checks below are fixed uses of them. They are meant
 * to be chained, finite first, because bound does not look at what follows the number.
 * add_range_options leaves the ranges as text, and ranges_of turns them into values once the
 * checks have passed.
 */
#include "cli/commands/option_checks.h"

#include <cmath>
#include <exception>
#include <string_view>

#include "cli/text/address_text.h"
#include "cli/text/seconds.h"
#include "discovery/request_pacing.h"
#include "upgrade/device_address.h"
#include "cli/text/words.h"

namespace cli {

const CLI::Validator& device_address_check() {
  // The connection reads the text as inet_addr does, which would take "010"
  // as octal and "1.2.3" as 1.2.0.3, and 0.0.0.0 would reach this very computer.
  static const CLI::Validator check(
      [](const std::string& text) { return address_problem_text(text, device_address_problem(text)); }, "IPV4");
  return check;
}

CLI::Validator finite(const char* refusal) {
  return CLI::Validator(
      [refusal](const std::string& text) {
        try {
          std::size_t used = 0;
          // stod stops at the first character it cannot use, so used must reach the end: "3s"
          // gives 3 with used 1 of 2 and is refused. "1e999" throws out_of_range and ends in the
          // same refusal.
          if (std::isfinite(std::stod(text, &used)) && used == text.size()) return std::string();
        } catch (const std::exception&) {
        }
        return fill(_(refusal), {text});
      },
      "");
}

CLI::Validator bound(const char* relation, double limit) {
  return CLI::Validator(
      [relation, limit](const std::string& text) {
        double value = 0;
        try {
          value = std::stod(text);
        } catch (const std::exception&) {
          return fill(_("'%1' is not a number"), {text});
        }
        const std::string_view r(relation);
        // Any relation other than these two is taken as "at most". NaN fails all three
        // comparisons.
        const bool ok = r == ">" ? value > limit : r == "\u2265" ? value >= limit : value <= limit;
        return ok ? std::string() : fill(_("must be %1 %2, not %3"), {relation, seconds_text(limit), text});
      },
      "");
}

CLI::Validator finite_seconds() { return finite(N_("'%1' is not a number of seconds")); }
CLI::Validator at_least_zero() { return bound("\u2265", 0); }
CLI::Validator at_least_one() { return bound("\u2265", 1); }
CLI::Validator above_zero() { return bound(">", 0); }

CLI::Option* add_range_options(CLI::App* command, std::vector<std::string>& ranges, double& rate) {
  const std::string range_help =
      fill(_("Also ask every host address of this range one by one, for devices behind a router that "
             "a broadcast does not reach (repeatable; at most a /%1, such as 10.20.0.0/16)"),
           {std::to_string(discovery::LARGEST_RANGE_PREFIX)});
  const std::string rate_help = fill(_("With --range: requests per second, evenly spaced (1 to %1)"),
                                     {std::to_string(static_cast<long>(discovery::HIGHEST_REQUEST_RATE))});
  // The whole message is the range's: CLI11 puts the option's name in front.
  const CLI::Validator valid_range([](const std::string& text) { return discovery::parse_range(text).error; }, "");
  CLI::Option* range = command->add_option("--range", ranges, range_help)->type_name("CIDR")->check(valid_range);
  // CLI11 runs the checks in the order they are added, so the two bounds only see text that finite
  // accepted.
  command->add_option("--rate", rate, rate_help)
      ->check(finite(N_("'%1' is not a number of requests per second")))
      ->check(at_least_one())
      ->check(bound("\u2264", discovery::HIGHEST_REQUEST_RATE))
      ->capture_default_str()
      ->needs(range);
  return range;
}

std::vector<discovery::AddressRange> ranges_of(const std::vector<std::string>& texts) {
  std::vector<discovery::AddressRange> ranges;
  // Each text must have passed the --range check: the parsed range is dereferenced without
  // looking.
  for (const std::string& text : texts) ranges.push_back(*discovery::parse_range(text).range);
  return ranges;
}

}  // namespace cli
