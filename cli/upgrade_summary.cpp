/*
 * Turns the outcomes of a finished run into a table, a JSON array, a count line and hints, keeping
 * no state between calls. The table goes through outcome_text for the wording of a device's line
 * and ends with count_line. The notion of a device that did not come back sits in one helper,
 * shared by the public success test and the counts so that the two agree. Hints are picked by
 * searching the detail texts for fixed phrases, so those phrases must match the wording used where
 * the details are composed.
 */
#include "cli/upgrade_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/colour.h"
#include "cli/printable.h"
#include "cli/seconds.h"

namespace cli {
namespace {

// These words become the JSON "result" value, so renaming one changes what scripts read. The error
// case leaves the switch for the last return, which also covers a value outside the enumerators.
const char* result_name(DeviceOutcome::Result result) {
  switch (result) {
    case DeviceOutcome::Result::success: return "success";
    case DeviceOutcome::Result::failure: return "failure";
    case DeviceOutcome::Result::error: break;
  }
  return "error";
}

// Applies to successful upgrades when confirmation was asked for. A missing return record counts
// the same as a recorded failure to return, so a wait that was cut short lands here too, although
// outcome_text words the two differently.
bool did_not_come_back(const DeviceOutcome& o, const SummaryStyle& style) {
  return style.confirm_within_s && o.result == DeviceOutcome::Result::success && !(o.returned && o.returned->back);
}

// Rounds for display: 41.26 gives "41.3". snprintf cuts an enormous value short rather than
// writing past the buffer.
std::string tenths(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// The words after the address (and id): outcome, then what else there is to say.
std::string outcome_text(const DeviceOutcome& o, const SummaryStyle& style) {
  // Notes are joined in the order they are pushed: detail, then the return, then attempts. A
  // success without detail, back after 41.26 s on its second attempt, reads "Success (back after
  // 41.3 s, 2 attempts)".
  std::vector<std::string> notes;
  std::string head;
  // Starting from bad means the failure case and an uninterrupted error need not set a tone.
  Tone tone = Tone::bad;
  switch (o.result) {
    case DeviceOutcome::Result::success:
      head = "Success";
      tone = Tone::good;
      if (!o.detail.empty()) notes.push_back(o.detail);
      if (style.confirm_within_s) {
        if (o.returned && o.returned->back) {
          notes.push_back("back after " + tenths(o.returned->after_s) + " s");
        } else if (o.returned) {
          notes.push_back("did not come back within " + seconds_text(*style.confirm_within_s) + " s");
          // The head still says Success because the upgrade itself worked; the colour alone is
          // changed to show that the confirmation failed.
          tone = Tone::bad;
        } else {
          // Without a record there is no verdict either way, hence caution rather than bad.
          notes.push_back("interrupted before it came back");
          tone = Tone::caution;
        }
      }
      break;
    case DeviceOutcome::Result::failure: head = "Failure"; break;
    case DeviceOutcome::Result::error:
      // The detail is part of the head here, not a note, so it takes the tone's colour along with
      // the word Error.
      head = "Error: " + printable(o.detail, 0);
      if (o.interrupted) tone = Tone::caution;
      break;
  }
  // One attempt is the normal case and zero means the device was never started, so neither is
  // mentioned.
  if (o.attempts > 1) notes.push_back(std::to_string(o.attempts) + " attempts");
  std::string text = coloured(head, tone, style.colour);
  if (!notes.empty()) {
    text += " (";
    for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? ", " : "") + notes[i];
    text += ")";
  }
  return text;
}

}  // namespace

bool succeeded(const DeviceOutcome& o, const SummaryStyle& style) {
  return o.result == DeviceOutcome::Result::success && !did_not_come_back(o, style);
}

std::string summary_text(const std::vector<DeviceOutcome>& outcomes, const SummaryStyle& style) {
  // One device with an id is enough to give the table an id column; devices without one then get
  // blank padding, which keeps the outcomes aligned.
  const bool with_ids = std::any_of(outcomes.begin(), outcomes.end(), [](const DeviceOutcome& o) { return o.id; });
  std::size_t ip_width = 0, id_width = 0;
  std::vector<std::pair<std::string, std::string>> shown;
  for (const DeviceOutcome& o : outcomes) {
    // Widths are measured on the printable form because that is what gets printed; measuring the
    // raw strings could misalign the columns. The second loop reuses these pairs by index, so
    // shown must stay parallel to outcomes.
    shown.emplace_back(printable(o.ip), o.id ? printable(*o.id) : "");
    ip_width = std::max(ip_width, display_width(shown.back().first));
    id_width = std::max(id_width, display_width(shown.back().second));
  }
  std::string text = "Summary:\n";
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    text += padded(shown[i].first, ip_width + 2);
    if (with_ids) text += padded(shown[i].second, id_width + 2);
    text += outcome_text(outcomes[i], style) + "\n";
  }
  return text + count_line(outcomes, style) + "\n";
}

nlohmann::json summary_json(const std::vector<DeviceOutcome>& outcomes, const SummaryStyle& style) {
  // Created explicitly as an array so that an empty run gives [] rather than null.
  nlohmann::json list = nlohmann::json::array();
  for (const DeviceOutcome& o : outcomes) {
    // The library builds an object from a brace list when its elements are all pairs that begin
    // with a string; an element of another shape would turn the entry into an array.
    nlohmann::json entry = {
        {"ip", o.ip},
        {"id", o.id ? nlohmann::json(*o.id) : nlohmann::json(nullptr)},
        {"result", result_name(o.result)},
        {"detail", o.detail},
        {"attempts", o.attempts},
    };
    if (style.confirm_within_s) {
      // False covers a device that timed out, one whose wait was interrupted and one whose upgrade
      // failed; "result" tells the last apart.
      const bool back = o.returned && o.returned->back;
      entry["confirmed"] = back;
      // Rounded to milliseconds: 41.23456 becomes 41235 / 1000, so 41.235.
      entry["back_after_s"] = back ? nlohmann::json(std::round(o.returned->after_s * 1000) / 1000)
                                   : nlohmann::json(nullptr);
    }
    list.push_back(std::move(entry));
  }
  return list;
}

std::string count_line(const std::vector<DeviceOutcome>& outcomes, const SummaryStyle& style) {
  std::size_t good = 0, failed = 0, not_back = 0, not_started = 0;
  for (const DeviceOutcome& o : outcomes) {
    // Tested first because a device that never started also carries an error result and would
    // otherwise be counted as failed. A device interrupted during an attempt has a nonzero count
    // and does go to failed. Each outcome falls in exactly one branch, so the four counts add up
    // to the number of devices.
    if (o.attempts == 0 && o.interrupted) {
      ++not_started;
    } else if (did_not_come_back(o, style)) {
      ++not_back;
    } else if (succeeded(o, style)) {
      ++good;
    } else {
      ++failed;
    }
  }
  std::string line = std::to_string(good) + " succeeded, " + std::to_string(failed) + " failed";
  // The first two counts are printed even when zero; these two appear only when there is something
  // to report.
  if (not_back) line += ", " + std::to_string(not_back) + " did not come back";
  if (not_started) line += ", " + std::to_string(not_started) + " not started";
  return line;
}

void print_hints(std::ostream& out, const std::vector<DeviceOutcome>& outcomes, double stall_timeout_seconds) {
  // Hints come out in the order of this table, not of the devices. The hint is a std::string
  // because one entry is put together at run time with the stall timeout.
  const struct {
    DeviceOutcome::Result result;
    const char* detail_has;
    std::string hint;
  } hints[] = {
      {DeviceOutcome::Result::failure, "", "a device reported failure: it could not take the image; try again, "
                                           "and check that the image is meant for that device"},
      {DeviceOutcome::Result::error, "connect refused",
       "connect refused: nothing listens on TCP port 9800 there; check the address ('ketra search' lists the "
       "devices)"},
      {DeviceOutcome::Result::error, "connect timed out",
       "connect timed out: no answer from that address; check the address, the cable and the device's power"},
      {DeviceOutcome::Result::error, "connect failed",
       "connect failed: the address cannot be reached from here; check the address and the routes"},
      {DeviceOutcome::Result::error, "cannot open a socket",
       "cannot open a socket: the system gave ketra no socket for that device (\"Too many open files\": "
       "upgrade fewer devices at once with --jobs, or raise the limit with 'ulimit -n')"},
      {DeviceOutcome::Result::error, "connection lost",
       "connection lost: the device hung up before it reported a result; check it and upgrade it again "
       "(--retries tries such devices again by itself)"},
      {DeviceOutcome::Result::error, "device silent",
       "device silent: it stopped reporting; check it and upgrade it again (a slow device may need more than "
       "--stall-timeout " + seconds_text(stall_timeout_seconds) + ")"},
      {DeviceOutcome::Result::error, "may still be writing",
       "an interrupted device may still be writing its firmware: do not power it off; "
       "wait a few minutes, then check it and upgrade it again if need be"},
  };
  for (const auto& h : hints) {
    const bool seen = std::any_of(outcomes.begin(), outcomes.end(), [&](const DeviceOutcome& o) {
      // Both the result and the phrase must match, and the search is case-sensitive. One detail
      // may hold several phrases and so bring up several hints.
      return o.result == h.result && o.detail.find(h.detail_has) != std::string::npos;
    });
    if (seen) out << "ketra upgrade: " << h.hint << '\n';
  }
}

}  // namespace cli
