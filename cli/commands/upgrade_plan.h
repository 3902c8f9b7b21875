#pragma once
// What `ketra upgrade --dry-run` shows instead of upgrading: each device in
// the order it would be started, with its wave, then those that would be left
// out and why.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/text/outcome_text.h"
#include "fleet/target.h"

namespace cli {

struct UpgradePlan {
  std::string image;                   // as named
  std::vector<fleet::Target> devices;  // in the order they would start
  std::vector<std::size_t> wave_ends;  // rollout.h; one wave of all when empty
  std::optional<std::size_t> max_failures;
  std::vector<SummaryRow> left_out;  // skipped or excluded
};

// "Plan: 40 devices with fw.img in 3 waves (3, 10, 27); halt after more than 2
// fail", a line per device ("wave 1  10.0.0.2  lamp-2"), those left out, and
// "nothing was sent".
std::string plan_text(const UpgradePlan& plan);

// [{"ip", "id", "mac", "wave"}] for the devices (wave from 1), then the ones
// left out as the summary lists them, with "wave": null.
nlohmann::json plan_json(const UpgradePlan& plan);

}  // namespace cli
