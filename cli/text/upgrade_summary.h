#pragma once
// The end of `ketra upgrade`: how each device ended, as a table for people or
// as JSON for scripts, and a count line.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/text/outcome_text.h"
#include "fleet/rollout.h"
#include "fleet/run_counts.h"

namespace cli {

struct SummaryStyle {
  // With --confirm: how long each device had to come back, in seconds.
  std::optional<double> confirm_within_s;
  bool colour = false;
  // The run halted (--max-failures): the devices never started say so.
  std::optional<fleet::Halt> halt;
};

// Whether the device did all that was asked of it (with --confirm, coming
// back too); one left out by --skip-done or --exclude needed nothing.
bool succeeded(const SummaryRow& row);

// ", 1 unknown, 2 did not come back, 1 stopped, 3 not started, 4 skipped
// (done before), 5 excluded": those that are not 0.
std::string rarer_text(const fleet::RunCounts& counts);

// How a device ended, after its address: "Success (reboot sent, back after
// 2.1 s)", "Error: connect refused (3 attempts)", in colour if asked. A
// failure's reason is said only when asked (failure_reason): the summary
// leaves it to the hint below it.
std::string outcome_words(const SummaryRow& row, const SummaryStyle& style, bool failure_reason = false);

// "Summary:", a line per device (its id beside the address where a search
// gave one), and the count line.
std::string summary_text(const std::vector<SummaryRow>& rows, const fleet::RunCounts& counts,
                         const SummaryStyle& style);

// [{"ip", "id", "result", "reason", "detail", "attempts", "verdict"}]
// ("verdict": succeeded, failed, unknown, not_back, stopped or not_started;
// none for a device left out), and with --confirm
// "confirmed" and "back_after_s" too. A device left out by --skip-done has the
// result "skipped" and the reason "done_before"; one left out by --exclude,
// "skipped" and "excluded". When the run halted, each device it never started
// also has "halted": true and "halt": {"failed", "limit"}: how many had not
// succeeded then, and how many were allowed.
nlohmann::json summary_json(const std::vector<SummaryRow>& rows, const SummaryStyle& style);

// "3 succeeded, 1 failed", and how many are unknown, did not come back, were
// stopped, never started or were skipped: the run's own counts. Devices with
// no address a device can have count as failed.
std::string count_line(const fleet::RunCounts& counts);

}  // namespace cli
