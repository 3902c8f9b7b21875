/*
 * Puts the fleet code's findings on wave sizes and failure limits into words for the command line,
 * and hands the parsing itself on to it. An empty text from either problem function means that
 * nothing was found wrong.
 */
#include "cli/rollout_options.h"

#include "fleet/rollout_sizes.h"

namespace cli {

std::string waves_problem(const std::string& text) {
  const fleet::SizeProblem problem = fleet::waves_problem(text);
  switch (problem.kind) {
    case fleet::SizeProblem::Kind::none: return {};
    case fleet::SizeProblem::Kind::not_a_count:
      return "'" + problem.item + "' is neither a number of devices nor a share such as 10%";
    case fleet::SizeProblem::Kind::out_of_range:
      return "'" + problem.item + "': a wave is at least 1 device, or a share above 0% and at most 100%";
  }
  // Reached only by a kind outside the cases; without a default, a compiler can warn when a Kind
  // is added.
  return {};
}

std::vector<fleet::DeviceCount> waves_of(const std::string& text) { return fleet::waves_of(text); }

// Unlike for a wave, the out-of-range text names only an upper bound.
std::string failure_limit_problem(const std::string& text) {
  const fleet::SizeProblem problem = fleet::failure_limit_problem(text);
  switch (problem.kind) {
    case fleet::SizeProblem::Kind::none: return {};
    case fleet::SizeProblem::Kind::not_a_count:
      return "'" + problem.item + "' is neither a number of devices nor a share such as 5%";
    case fleet::SizeProblem::Kind::out_of_range: return "'" + problem.item + "': a share is at most 100%";
  }
  return {};
}

fleet::DeviceCount failure_limit_of(const std::string& text) { return fleet::failure_limit_of(text); }

}  // namespace cli
