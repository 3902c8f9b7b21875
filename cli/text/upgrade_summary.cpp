#include "cli/text/upgrade_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/terminal/colour.h"
#include "cli/text/printable.h"
#include "cli/text/seconds.h"

namespace cli {
namespace {

using fleet::DeviceOutcome;
using fleet::Result;

bool did_not_come_back(const DeviceOutcome& o, const SummaryStyle& style) {
  return style.confirm_within_s && o.result == Result::success && !(o.returned && o.returned->back);
}

bool not_started(const DeviceOutcome& o) { return o.attempts == 0 && o.reason == fleet::Reason::not_started; }

std::string tenths(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

std::string outcome_words(const SummaryRow& row, const SummaryStyle& style, bool failure_reason) {
  if (row.skipped || row.excluded) return coloured("Skipped", Tone::plain, style.colour) + " (" + detail_text(row) + ")";
  const DeviceOutcome& o = row.outcome;
  const std::string detail = printable(detail_text(row), 0);
  std::vector<std::string> notes;
  std::string head;
  Tone tone = Tone::bad;
  switch (o.result) {
    case Result::success:
      head = "Success";
      tone = Tone::good;
      if (!detail.empty()) notes.push_back(detail);
      if (style.confirm_within_s) {
        if (o.returned && o.returned->back) {
          notes.push_back("back after " + tenths(o.returned->after_s) + " s");
        } else if (o.returned) {
          notes.push_back("did not come back within " + seconds_text(*style.confirm_within_s) + " s");
          tone = Tone::bad;
        } else {
          notes.push_back("interrupted before it came back");
          tone = Tone::caution;
        }
      }
      break;
    case Result::failure:
      head = "Failure";
      if (failure_reason && !detail.empty()) head += ": " + detail;
      break;
    case Result::unknown:
      head = "Unknown: " + detail;
      tone = Tone::caution;
      break;
    case Result::error:
      head = "Error: " + detail;
      if (o.interrupted()) tone = Tone::caution;
      break;
  }
  if (o.attempts > 1) notes.push_back(std::to_string(o.attempts) + " attempts");
  std::string text = coloured(head, tone, style.colour);
  if (!notes.empty()) {
    text += " (";
    for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? ", " : "") + notes[i];
    text += ")";
  }
  return text;
}

bool succeeded(const DeviceOutcome& o, const SummaryStyle& style) {
  return o.result == Result::success && !did_not_come_back(o, style);
}

std::string summary_text(const std::vector<SummaryRow>& rows, const SummaryStyle& style) {
  const bool with_ids = std::any_of(rows.begin(), rows.end(), [](const SummaryRow& r) { return r.target.id; });
  std::size_t ip_width = 0, id_width = 0;
  std::vector<std::pair<std::string, std::string>> shown;
  for (const SummaryRow& r : rows) {
    shown.emplace_back(printable(r.target.ip), r.target.id ? printable(*r.target.id) : "");
    ip_width = std::max(ip_width, display_width(shown.back().first));
    id_width = std::max(id_width, display_width(shown.back().second));
  }
  std::string text = "Summary:\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += padded(shown[i].first, ip_width + 2);
    if (with_ids) text += padded(shown[i].second, id_width + 2);
    text += outcome_words(rows[i], style) + "\n";
  }
  return text + count_line(rows, style) + "\n";
}

nlohmann::json summary_json(const std::vector<SummaryRow>& rows, const SummaryStyle& style) {
  nlohmann::json list = nlohmann::json::array();
  for (const SummaryRow& r : rows) {
    const DeviceOutcome& o = r.outcome;
    nlohmann::json entry = {
        {"ip", r.target.ip},
        {"id", r.target.id ? nlohmann::json(*r.target.id) : nlohmann::json(nullptr)},
        {"result", r.skipped || r.excluded ? "skipped" : fleet::result_name(o.result)},
        {"reason", r.excluded ? "excluded" : r.skipped ? "done_before" : fleet::reason_name(o.reason)},
        {"detail", detail_text(r)},
        {"attempts", o.attempts},
    };
    if (style.confirm_within_s && (r.skipped || r.excluded)) {
      entry["confirmed"] = nullptr;  // not rebooted: nothing to confirm
      entry["back_after_s"] = nullptr;
    } else if (style.confirm_within_s) {
      const bool back = o.returned && o.returned->back;
      entry["confirmed"] = back;
      entry["back_after_s"] = back ? nlohmann::json(std::round(o.returned->after_s * 1000) / 1000)
                                   : nlohmann::json(nullptr);
    }
    if (style.halt && !r.skipped && !r.excluded && not_started(o)) {
      entry["halted"] = true;
      entry["halt"] = {{"failed", style.halt->failed}, {"limit", style.halt->limit}};
    }
    list.push_back(std::move(entry));
  }
  return list;
}

bool succeeded(const SummaryRow& row, const SummaryStyle& style) {
  return row.skipped || row.excluded || succeeded(row.outcome, style);
}

Ending ending_of(const SummaryRow& row, const SummaryStyle& style) {
  if (row.excluded) return Ending::excluded;
  return row.skipped ? Ending::skipped : ending_of(row.outcome, style);
}

Ending ending_of(const DeviceOutcome& o, const SummaryStyle& style) {
  if (not_started(o)) return Ending::not_started;
  if (did_not_come_back(o, style)) return Ending::not_back;
  if (succeeded(o, style)) return Ending::succeeded;
  if (o.result == Result::unknown) return Ending::unknown;
  return Ending::failed;
}

std::string count_line(const std::vector<SummaryRow>& rows, const SummaryStyle& style) {
  EndingCounts counts;
  for (const SummaryRow& r : rows) counts.add(ending_of(r, style));
  std::string line = std::to_string(counts.succeeded) + " succeeded, " + std::to_string(counts.failed) + " failed";
  return line + counts.rarer_text();
}

std::string EndingCounts::rarer_text() const {
  std::string text;
  if (unknown) text += ", " + std::to_string(unknown) + " unknown";
  if (not_back) text += ", " + std::to_string(not_back) + " did not come back";
  if (not_started) text += ", " + std::to_string(not_started) + " not started";
  if (skipped) text += ", " + std::to_string(skipped) + " skipped (done before)";
  if (excluded) text += ", " + std::to_string(excluded) + " excluded";
  return text;
}

void EndingCounts::add(Ending ending) {
  switch (ending) {
    case Ending::succeeded: ++succeeded; break;
    case Ending::failed: ++failed; break;
    case Ending::unknown: ++unknown; break;
    case Ending::not_back: ++not_back; break;
    case Ending::not_started: ++not_started; break;
    case Ending::skipped: ++skipped; break;
    case Ending::excluded: ++excluded; break;
  }
}

}  // namespace cli
