/*
 * Renders a dry-run plan in two forms, translated text for a person and JSON for a program. Both
 * take their wave numbers from the same two helpers, so a device shows the same wave in either
 * form. Rows that were left out go through the summary's own wording and JSON.
 */
#include "cli/commands/upgrade_plan.h"

#include <algorithm>

#include "cli/text/printable.h"
#include "cli/text/upgrade_summary.h"
#include "cli/text/words.h"

namespace cli {
namespace {

// Ends are exclusive running totals: waves of 3, 10 and 27 are stored as 3, 13, 40. A list that is
// empty or does not finish at the device count becomes a single wave of all, so the last end
// always equals the count.
std::vector<std::size_t> ends_of(const UpgradePlan& plan) {
  if (plan.wave_ends.empty() || plan.wave_ends.back() != plan.devices.size()) return {plan.devices.size()};
  return plan.wave_ends;
}

// From 1.
std::size_t wave_of(const std::vector<std::size_t>& ends, std::size_t device) {
  // An index equal to an end opens the next wave: with ends 3, 13, 40, device 2 is in wave 1 and
  // device 3 in wave 2.
  return static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), device) - ends.begin()) + 1;
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

std::string plan_text(const UpgradePlan& plan) {
  const std::vector<std::size_t> ends = ends_of(plan);
  const std::size_t n = plan.devices.size();
  std::string text = fill(n_("Plan: %1 device with %2", "Plan: %1 devices with %2", n),
                          {std::to_string(n), printable(plan.image, 0)});
  if (ends.size() > 1) {
    std::string sizes;
    // start must take the old wave's end before w moves on; 3, 13, 40 then gives 3, 10, 27.
    for (std::size_t w = 0, start = 0; w < ends.size(); start = ends[w], ++w) {
      sizes += (w > 0 ? ", " : "") + std::to_string(ends[w] - start);
    }
    text += " " + fill(_("in %1 waves (%2)"), {std::to_string(ends.size()), sizes});
  }
  if (plan.max_failures) {
    text += fill(_("; halt once more than %1 fail"), {std::to_string(*plan.max_failures)});
  }
  text += "\n";
  std::size_t ip_width = 0;
  // Measured on the printable form, since that is what gets padded below.
  for (const fleet::Target& t : plan.devices) ip_width = std::max(ip_width, display_width(printable(t.ip)));
  for (std::size_t d = 0; d < n; ++d) {
    const fleet::Target& t = plan.devices[d];
    text += "  " + fill(_("wave %1"), {std::to_string(wave_of(ends, d))}) + "  " + padded(printable(t.ip), ip_width + 2) +
            (t.id ? printable(*t.id) : "") + "\n";
  }
  if (!plan.left_out.empty()) {
    text += std::string(_("Left out:")) + "\n";
    const SummaryStyle style;
    for (const SummaryRow& r : plan.left_out) text += "  " + printable(r.target.ip) + "  " + outcome_words(r, style) + "\n";
  }
  return text + _("Nothing was sent (--dry-run).") + "\n";
}

nlohmann::json plan_json(const UpgradePlan& plan) {
  const std::vector<std::size_t> ends = ends_of(plan);
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t d = 0; d < plan.devices.size(); ++d) {
    const fleet::Target& t = plan.devices[d];
    list.push_back({{"ip", t.ip}, {"id", text_or_null(t.id)}, {"mac", text_or_null(t.mac)}, {"wave", wave_of(ends, d)}});
  }
  for (nlohmann::json entry : summary_json(plan.left_out, SummaryStyle{})) {
    // Null marks an entry as left out; planned devices carry a number from 1.
    entry["wave"] = nullptr;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace cli
