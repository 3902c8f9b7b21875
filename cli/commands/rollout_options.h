#pragma once
// --waves and --max-failures as typed values: "1,10,25%" and "5" or "2%".

#include <optional>
#include <string>
#include <vector>

#include "fleet/rollout.h"

namespace cli {

// Empty when text is a list of sizes, each a whole number of devices (at
// least 1) or a share "P%" (0 < P <= 100); else why not.
std::string waves_problem(const std::string& text);
std::vector<fleet::DeviceCount> waves_of(const std::string& text);

// Empty when text is a whole number of devices (0 or more) or a share "P%"
// (0 <= P <= 100); else why not.
std::string failure_limit_problem(const std::string& text);
fleet::DeviceCount failure_limit_of(const std::string& text);

}  // namespace cli
