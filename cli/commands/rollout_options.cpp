/*
 * Turns the texts of --waves and --max-failures into device counts, and their faults into
 * translated messages. The parsing itself is left to fleet; problem_words only words what it
 * reports. Callers ask the _problem function first and convert with the matching _of function once
 * it has returned an empty string.
 */
#include "cli/commands/rollout_options.h"

#include "fleet/rollout_sizes.h"
#include "cli/text/words.h"

namespace cli {
namespace {

// "'0': a wave is at least 1 device, ...": the part at fault, and what it should be.
std::string problem_words(const fleet::SizeProblem& problem, const char* example, const char* range_rule) {
  switch (problem.kind) {
    case fleet::SizeProblem::Kind::none: return {};
    case fleet::SizeProblem::Kind::not_a_count:
      return fill(_("'%1' is neither a number of devices nor a share such as %2"), {problem.item, example});
    // range_rule arrives marked with N_ and is translated only here, when it is needed.
    case fleet::SizeProblem::Kind::out_of_range: return fill(_("'%1': %2"), {problem.item, _(range_rule)});
  }
  return {};
}

}  // namespace

std::string waves_problem(const std::string& text) {
  return problem_words(fleet::waves_problem(text), "10%",
                       N_("a wave is at least 1 device, or a share above 0% and at most 100%"));
}

std::vector<fleet::DeviceCount> waves_of(const std::string& text) { return fleet::waves_of(text); }

std::string failure_limit_problem(const std::string& text) {
  return problem_words(fleet::failure_limit_problem(text), "5%", N_("a share is at most 100%"));
}

fleet::DeviceCount failure_limit_of(const std::string& text) { return fleet::failure_limit_of(text); }

}  // namespace cli
