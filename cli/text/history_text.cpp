#include "cli/text/history_text.h"

#include <cstring>

#include "cli/text/outcome_text.h"
#include "cli/text/printable.h"
#include "site/journal_refusal.h"

namespace cli {
namespace {

using site::HistoryReason;
using site::HistoryResult;

}  // namespace

std::string since_problem(const std::string& text) {
  const std::string quoted = "'" + printable(text, 0) + "'";
  switch (site::parse_utc(text).problem) {
    case site::UtcTextProblem::none: return {};
    case site::UtcTextProblem::not_a_date:
      return quoted + " is not a date: give YYYY-MM-DD (midnight UTC) or a UTC time such as 2026-12-15T20:07:05Z";
    case site::UtcTextProblem::no_such_day: return quoted + " names no day of the calendar";
    case site::UtcTextProblem::bad_time:
      return quoted + " is not a time: after the date give THH:MM, THH:MM:SS or THH:MM:SS.fff, then Z";
    case site::UtcTextProblem::no_such_time:
      return quoted + " names no time of day (hours 00-23, minutes and seconds 00-59)";
    case site::UtcTextProblem::no_zone:
      return quoted + " has no time zone: add Z for UTC, the time the history keeps";
    case site::UtcTextProblem::not_utc:
      return quoted + " is not in UTC: give the time in UTC, ending in Z";
  }
  return quoted + " is not a date";
}

std::string journal_error_words(int error) {
  switch (error) {
    case site::JOURNAL_IS_SYMLINK: return "it is a symbolic link, and the history is never kept through one";
    case site::JOURNAL_NOT_REGULAR: return "it is not a regular file";
    default: return std::strerror(error);
  }
}

std::string journal_failure_text(const site::AppendResult& failure, const std::string& shown) {
  using Step = site::AppendResult::Step;
  const std::string path = printable(shown, 0);
  const std::string why = journal_error_words(failure.error);
  std::string what;
  switch (failure.step) {
    case Step::none: return {};
    case Step::place: what = "there is no folder for it (set HOME or XDG_STATE_HOME)"; break;
    case Step::folder: what = "cannot make the folder of " + path + ": " + why; break;
    case Step::open: what = "cannot open " + path + ": " + why; break;
    case Step::lock:
      what = failure.error == EWOULDBLOCK ? "another program has held " + path + " locked for too long"
                                           : "cannot lock " + path + ": " + why;
      break;
    case Step::write: what = "cannot write " + path + ": " + why; break;
  }
  return "the upgrades are not being recorded in the history: " + what;
}

std::string skipped_lines_text(const site::HistoryReadCounts& counts, const std::string& path) {
  const std::uint64_t n = counts.skipped();
  if (n == 0) return {};
  std::string text = std::to_string(n) + (n == 1 ? " line" : " lines") + " of the history (" + printable(path, 0) + ")" +
                     (n == 1 ? " could not be read and was skipped" : " could not be read and were skipped");
  if (counts.half_written) text += "; the last one was cut short, as by a power cut";
  return text;
}

std::string outcome_words(const site::HistoryRecord& r) {
  // As the run said it: a success that did not come back after its reboot,
  // or whose wait for it was stopped, is not one.
  if (r.result == HistoryResult::success) {
    const bool not_back = r.verdict ? *r.verdict == "not_back" : r.reboot_confirmed && !*r.reboot_confirmed;
    if (not_back) return "Did not come back (it reported success)";
    if (r.verdict && *r.verdict == "stopped") return "Stopped (it reported success)";
  }
  std::string head;
  switch (r.result) {
    case HistoryResult::success: head = "Success"; break;
    case HistoryResult::failure: head = "Failure"; break;
    case HistoryResult::unknown: head = "Unknown"; break;
    case HistoryResult::error: head = "Error"; break;
    case HistoryResult::other: head = printable(r.result_text); break;
  }
  if (r.result == HistoryResult::unknown && r.reason == HistoryReason::none) {
    return head + ": the whole image was sent, but the device never said how it ended";
  }
  // A failure the device reported needs no more words.
  if (r.reason == HistoryReason::none || (r.result == HistoryResult::failure && r.reason == HistoryReason::reported_failure)) {
    return head;
  }
  // The words a run says for the same outcome; a reason this release does
  // not know is shown as written.
  const std::optional<fleet::Reason> reason = fleet::reason_named(r.reason_text);
  if (!reason) return head + ": " + printable(r.reason_text);
  const fleet::Phase phase = r.phase ? fleet::phase_named(*r.phase).value_or(fleet::Phase::sending) : fleet::Phase::sending;
  if (*reason == fleet::Reason::address_refused) return head + ": the address names no single device";
  return head + ": " + reason_words(*reason, phase);
}

}  // namespace cli
