/*
 * Renders a dry-run plan as text for a person or as JSON. Both forms take the wave boundaries from
 * ends_of and each device's wave from wave_of, so their numbering agrees. The devices to start
 * come first in plan order, then those left out, which belong to no wave.
 */
#include "cli/commands/upgrade_plan.h"

#include <algorithm>

#include "cli/text/printable.h"
#include "cli/text/upgrade_summary.h"

namespace cli {
namespace {

std::vector<std::size_t> ends_of(const UpgradePlan& plan) {
  // Wave ends are running totals, so the last must equal the device count; otherwise everything
  // counts as one wave. The result is never empty, even for a plan without devices.
  if (plan.wave_ends.empty() || plan.wave_ends.back() != plan.devices.size()) return {plan.devices.size()};
  return plan.wave_ends;
}

// From 1.
std::size_t wave_of(const std::vector<std::size_t>& ends, std::size_t device) {
  // The first end greater than the index marks the wave: with ends 3, 13, 40, device 2 is in wave
  // 1 and device 3 in wave 2.
  return static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), device) - ends.begin()) + 1;
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

std::string plan_text(const UpgradePlan& plan) {
  const std::vector<std::size_t> ends = ends_of(plan);
  const std::size_t n = plan.devices.size();
  std::string text = "Plan: " + std::to_string(n) + (n == 1 ? " device" : " devices") + " with " +
                     printable(plan.image, 0);
  if (ends.size() > 1) {
    text += " in " + std::to_string(ends.size()) + " waves (";
    // start takes the old end before w advances, so ends 3, 13, 40 print as sizes 3, 10, 27.
    for (std::size_t w = 0, start = 0; w < ends.size(); start = ends[w], ++w) {
      text += (w > 0 ? ", " : "") + std::to_string(ends[w] - start);
    }
    text += ")";
  }
  if (plan.max_failures) text += "; halt once more than " + std::to_string(*plan.max_failures) + " fail";
  text += "\n";
  std::size_t ip_width = 0;
  for (const fleet::Target& t : plan.devices) ip_width = std::max(ip_width, display_width(printable(t.ip)));
  for (std::size_t d = 0; d < n; ++d) {
    const fleet::Target& t = plan.devices[d];
    text += "  wave " + std::to_string(wave_of(ends, d)) + "  " + padded(printable(t.ip), ip_width + 2) +
            (t.id ? printable(*t.id) : "") + "\n";
  }
  if (!plan.left_out.empty()) {
    text += "Left out:\n";
    const SummaryStyle style;
    for (const SummaryRow& r : plan.left_out) text += "  " + printable(r.target.ip) + "  " + outcome_words(r, style) + "\n";
  }
  return text + "Nothing was sent (--dry-run).\n";
}

nlohmann::json plan_json(const UpgradePlan& plan) {
  const std::vector<std::size_t> ends = ends_of(plan);
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t d = 0; d < plan.devices.size(); ++d) {
    const fleet::Target& t = plan.devices[d];
    list.push_back({{"ip", t.ip}, {"id", text_or_null(t.id)}, {"mac", text_or_null(t.mac)}, {"wave", wave_of(ends, d)}});
  }
  // Each entry is a copy, so it can be given a wave and then moved into the list.
  for (nlohmann::json entry : summary_json(plan.left_out, SummaryStyle{})) {
    entry["wave"] = nullptr;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace cli
