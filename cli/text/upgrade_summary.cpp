/*
 * Writes the end of an upgrade run as a table, as JSON and as a count line. The engine's verdict,
 * from fleet::verdict_of(), decides how a device is presented, so that a device whose result is
 * success can still be shown as not back or stopped. Rows that were skipped or excluded are
 * handled before their outcome is judged. The table's totals come from the RunCounts passed in,
 * not from the rows, so the caller must hand over counts of the same run.
 */
#include "cli/text/upgrade_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/terminal/colour.h"
#include "cli/text/printable.h"
#include "cli/text/seconds.h"
#include "cli/text/words.h"

namespace cli {
namespace {

using fleet::DeviceOutcome;
using fleet::Result;

bool not_started(const DeviceOutcome& o) { return fleet::verdict_of(o) == fleet::Verdict::not_started; }

std::string tenths(double seconds) {
  char text[32];
  // 2.14 reads "2.1". The point stays a point in every language because start_translations()
  // leaves LC_NUMERIC alone.
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

// Picks a head and its tone, gathers side remarks in notes, and joins them at the end as "head
// (note, note)". The tone starts as bad, so the branches that do not set it are the failed ones.
std::string outcome_words(const SummaryRow& row, const SummaryStyle& style, bool failure_reason) {
  if (row.skipped || row.excluded) {
    return fill(_("%1 (%2)"), {coloured(_("Skipped"), Tone::plain, style.colour), detail_text(row)});
  }
  const DeviceOutcome& o = row.outcome;
  const std::string detail = printable(detail_text(row), 0);
  std::vector<std::string> notes;
  std::string head;
  Tone tone = Tone::bad;
  switch (o.result) {
    case Result::success:
      // Its verdict heads the line: a success that did not come back is not one.
      switch (fleet::verdict_of(o)) {
        case fleet::Verdict::not_back:
          head = _("Did not come back");
          notes.push_back(style.confirm_within_s
                              ? fill(_("it reported success; reboot sent, no answer within %1 s"),
                                     {seconds_text(*style.confirm_within_s)})
                              : std::string(_("it reported success; reboot sent, no answer within the time allowed")));
          break;
        case fleet::Verdict::stopped:
          head = _("Stopped");
          tone = Tone::caution;
          notes.push_back(_("it reported success; reboot sent, interrupted before it came back"));
          break;
        default:
          head = _("Success");
          tone = Tone::good;
          if (!detail.empty()) notes.push_back(detail);
          // The return time is told only when the reboot was checked and the device did come back;
          // otherwise the success stands without it.
          if (o.reboot_checked && o.returned && o.returned->back) {
            notes.push_back(fill(_("back after %1 s"), {tenths(o.returned->after_s)}));
          }
          break;
      }
      break;
    case Result::failure:
      head = _("Failure");
      // Without failure_reason the line says just "Failure", even when there is a detail.
      if (failure_reason && !detail.empty()) head = fill(_("Failure: %1"), {detail});
      break;
    case Result::unknown:
      head = fill(_("Unknown: %1"), {detail});
      tone = Tone::caution;
      break;
    case Result::error:
      // Headed as the count line counts it.
      switch (fleet::verdict_of(o)) {
        case fleet::Verdict::not_started:
          head = _("Not started");
          tone = Tone::caution;
          notes.push_back(_("the run stopped before its turn"));
          break;
        case fleet::Verdict::stopped:
          head = fill(_("Stopped: %1"), {detail});
          tone = Tone::caution;
          break;
        default: head = fill(_("Error: %1"), {detail}); break;
      }
      break;
  }
  // Added last, whatever the result, so it closes the brackets: "Error: connect refused (3
  // attempts)". A single attempt is not mentioned.
  if (o.attempts > 1) {
    notes.push_back(fill(n_("%1 attempt", "%1 attempts", static_cast<unsigned long>(o.attempts)),
                         {std::to_string(o.attempts)}));
  }
  // Only the head is coloured; the notes follow in plain text.
  std::string text = coloured(head, tone, style.colour);
  if (!notes.empty()) {
    text += " (";
    for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? ", " : "") + notes[i];
    text += ")";
  }
  return text;
}

bool succeeded(const SummaryRow& row) {
  // The order matters: a row left out counts as fine without its outcome being looked at.
  return row.skipped || row.excluded || fleet::verdict_of(row.outcome) == fleet::Verdict::succeeded;
}

std::string summary_text(const std::vector<SummaryRow>& rows, const fleet::RunCounts& counts,
                         const SummaryStyle& style) {
  // The id column appears as soon as one device has an id; the others then get blanks there, so
  // the words after it still line up.
  const bool with_ids = std::any_of(rows.begin(), rows.end(), [](const SummaryRow& r) { return r.target.id; });
  std::size_t ip_width = 0, id_width = 0;
  std::vector<std::pair<std::string, std::string>> shown;
  // A first pass makes the texts printable and measures them, because the column widths must be
  // known before the first line is written. shown keeps the order of rows, so index i means the
  // same device in both.
  for (const SummaryRow& r : rows) {
    shown.emplace_back(printable(r.target.ip), r.target.id ? printable(*r.target.id) : "");
    ip_width = std::max(ip_width, display_width(shown.back().first));
    id_width = std::max(id_width, display_width(shown.back().second));
  }
  std::string text = std::string(_("Summary:")) + "\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += padded(shown[i].first, ip_width + 2);
    if (with_ids) text += padded(shown[i].second, id_width + 2);
    text += outcome_words(rows[i], style) + "\n";
  }
  return text + count_line(counts) + "\n";
}

nlohmann::json summary_json(const std::vector<SummaryRow>& rows, const SummaryStyle& style) {
  // Works by living until the function returns, so it has to stay a named variable; a temporary
  // would end at once and leave the details translated.
  const InEnglish for_scripts;  // the details as scripts read them, in every locale
  nlohmann::json list = nlohmann::json::array();
  for (const SummaryRow& r : rows) {
    const DeviceOutcome& o = r.outcome;
    // Address and id go in as they are, not through printable(), so scripts get the exact values.
    // For a row both excluded and skipped, the reason is "excluded".
    nlohmann::json entry = {
        {"ip", r.target.ip},
        {"id", r.target.id ? nlohmann::json(*r.target.id) : nlohmann::json(nullptr)},
        {"result", r.skipped || r.excluded ? "skipped" : fleet::result_name(o.result)},
        {"reason", r.excluded ? "excluded" : r.skipped ? "done_before" : fleet::reason_name(o.reason)},
        {"detail", detail_text(r)},
        {"attempts", o.attempts},
    };
    // The engine's one word for how it came out; none for a device left out.
    if (!r.skipped && !r.excluded) entry["verdict"] = fleet::verdict_name(fleet::verdict_of(o));
    // With --confirm every entry carries both keys, so a script need not test for them; null here
    // differs from the false of a device that did not return.
    if (style.confirm_within_s && (r.skipped || r.excluded)) {
      entry["confirmed"] = nullptr;  // not rebooted: nothing to confirm
      entry["back_after_s"] = nullptr;
    } else if (style.confirm_within_s) {
      const bool back = o.returned && o.returned->back;
      entry["confirmed"] = back;
      // Rounded to milliseconds: 2.10049 becomes 2100 / 1000 = 2.1.
      entry["back_after_s"] = back ? nlohmann::json(std::round(o.returned->after_s * 1000) / 1000)
                                   : nlohmann::json(nullptr);
    }
    // Only devices the run never started carry the halt; one that failed before it has its own
    // result.
    if (style.halt && !r.skipped && !r.excluded && not_started(o)) {
      entry["halted"] = true;
      entry["halt"] = {{"failed", style.halt->failed}, {"limit", style.halt->limit}};
    }
    list.push_back(std::move(entry));
  }
  return list;
}

std::string count_line(const fleet::RunCounts& counts) {
  // Devices without a usable address are added to the failures: 2 failed and 1 without address
  // read "3 failed".
  return fill(_("%1 succeeded, %2 failed"),
              {std::to_string(counts.succeeded), std::to_string(counts.failed + counts.no_address)}) +
         rarer_text(counts);
}

std::string rarer_text(const fleet::RunCounts& counts) {
  std::string text;
  // N_() only marks the words for translation; the lookup happens here, when the language is
  // known. Each part brings its own leading comma so that it can follow the count line: 1 unknown
  // and 2 stopped give ", 1 unknown, 2 stopped", all zeros nothing.
  const auto add = [&text](std::size_t n, const char* words) {
    if (n > 0) text += ", " + fill(_(words), {std::to_string(n)});
  };
  add(counts.unknown, N_("%1 unknown"));
  add(counts.not_back, N_("%1 did not come back"));
  add(counts.stopped, N_("%1 stopped"));
  add(counts.not_started, N_("%1 not started"));
  add(counts.done_before, N_("%1 skipped (done before)"));
  add(counts.excluded, N_("%1 excluded"));
  return text;
}

}  // namespace cli
