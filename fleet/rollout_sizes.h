#pragma once
// Wave sizes and a failure limit as people type them: "1,10,25%" and "5" or
// "2%". Both faces read them here; each says a problem in its own words.

#include <string>
#include <string_view>
#include <vector>

#include "fleet/rollout.h"

namespace fleet {

struct SizeProblem {
  enum class Kind {
    none,
    not_a_count,   // neither a whole number of devices nor a share "P%"
    out_of_range,  // a wave of no device, or a share above 100 %
  };
  Kind kind = Kind::none;
  std::string item;  // the part of the text at fault, as typed

  explicit operator bool() const { return kind != Kind::none; }
};

// A list of sizes, each a whole number of devices (at least 1) or a share
// "P%" with 0 < P <= 100, separated by commas.
SizeProblem waves_problem(std::string_view text);
std::vector<DeviceCount> waves_of(std::string_view text);

// A whole number of devices (0 or more) or a share "P%" with 0 <= P <= 100.
SizeProblem failure_limit_problem(std::string_view text);
DeviceCount failure_limit_of(std::string_view text);

}  // namespace fleet
