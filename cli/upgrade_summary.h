#pragma once
// The end of `ketra upgrade`: how each device ended, as a table for people or
// as JSON for scripts, a count line, and what to try for each kind of ending.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/device_outcome.h"

namespace cli {

struct SummaryStyle {
  // With --confirm: how long each device had to come back, in seconds.
  std::optional<double> confirm_within_s;
  bool colour = false;
};

// Whether the device did all that was asked of it (with --confirm, coming back too).
bool succeeded(const DeviceOutcome& outcome, const SummaryStyle& style);

// "Summary:", a line per device (its id beside the address where a search
// gave one), and the count line.
std::string summary_text(const std::vector<DeviceOutcome>& outcomes, const SummaryStyle& style);

// [{"ip", "id", "result", "detail", "attempts"}], and with --confirm
// "confirmed" and "back_after_s" too.
nlohmann::json summary_json(const std::vector<DeviceOutcome>& outcomes, const SummaryStyle& style);

// "3 succeeded, 1 failed", and how many did not come back or never started.
std::string count_line(const std::vector<DeviceOutcome>& outcomes, const SummaryStyle& style);

// What to try after each kind of ending, one line each, said once however
// many devices had it.
void print_hints(std::ostream& out, const std::vector<DeviceOutcome>& outcomes, double stall_timeout_seconds);

}  // namespace cli
