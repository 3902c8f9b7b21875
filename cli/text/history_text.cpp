#include "cli/text/history_text.h"

#include <cstring>

#include "cli/text/outcome_text.h"
#include "cli/text/printable.h"
#include "site/journal_refusal.h"
#include "cli/text/words.h"

namespace cli {
namespace {

using site::HistoryReason;
using site::HistoryResult;

}  // namespace

std::string since_problem(const std::string& text) {
  const std::string given = printable(text, 0);
  switch (site::parse_utc(text).problem) {
    case site::UtcTextProblem::none: return {};
    case site::UtcTextProblem::not_a_date:
      return fill(_("'%1' is not a date: give YYYY-MM-DD (midnight UTC) or a UTC time such as 2026-12-15T20:07:05Z"),
                  {given});
    case site::UtcTextProblem::no_such_day: return fill(_("'%1' names no day of the calendar"), {given});
    case site::UtcTextProblem::bad_time:
      return fill(_("'%1' is not a time: after the date give THH:MM, THH:MM:SS or THH:MM:SS.fff, then Z"), {given});
    case site::UtcTextProblem::no_such_time:
      return fill(_("'%1' names no time of day (hours 00-23, minutes and seconds 00-59)"), {given});
    case site::UtcTextProblem::no_zone:
      return fill(_("'%1' has no time zone: add Z for UTC, the time the history keeps"), {given});
    case site::UtcTextProblem::not_utc: return fill(_("'%1' is not in UTC: give the time in UTC, ending in Z"), {given});
  }
  return fill(_("'%1' is not a date"), {given});
}

std::string journal_error_words(int error) {
  switch (error) {
    case site::JOURNAL_IS_SYMLINK: return _("it is a symbolic link, and the history is never kept through one");
    case site::JOURNAL_NOT_REGULAR: return _("it is not a regular file");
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
    case Step::place: what = _("there is no folder for it (set HOME or XDG_STATE_HOME)"); break;
    case Step::folder: what = fill(_("cannot make the folder of %1: %2"), {path, why}); break;
    case Step::open: what = fill(_("cannot open %1: %2"), {path, why}); break;
    case Step::lock:
      what = failure.error == EWOULDBLOCK ? fill(_("another program has held %1 locked for too long"), {path})
                                           : fill(_("cannot lock %1: %2"), {path, why});
      break;
    case Step::write: what = fill(_("cannot write %1: %2"), {path, why}); break;
  }
  return fill(_("the upgrades are not being recorded in the history: %1"), {what});
}

std::string skipped_lines_text(const site::HistoryReadCounts& counts, const std::string& path) {
  const std::uint64_t n = counts.skipped();
  if (n == 0) return {};
  std::string text = fill(n_("%1 line of the history (%2) could not be read and was skipped",
                             "%1 lines of the history (%2) could not be read and were skipped", n),
                          {std::to_string(n), printable(path, 0)});
  if (counts.half_written) text += _("; the last one was cut short, as by a power cut");
  return text;
}

std::string outcome_words(const site::HistoryRecord& r) {
  // As the run said it: a success that did not come back after its reboot,
  // or whose wait for it was stopped, is not one.
  if (r.result == HistoryResult::success) {
    const bool not_back = r.verdict ? *r.verdict == "not_back" : r.reboot_confirmed && !*r.reboot_confirmed;
    if (not_back) return _("Did not come back (it reported success)");
    if (r.verdict && *r.verdict == "stopped") return _("Stopped (it reported success)");
  }
  std::string head;
  switch (r.result) {
    case HistoryResult::success: head = _("Success"); break;
    case HistoryResult::failure: head = _("Failure"); break;
    case HistoryResult::unknown: head = _("Unknown"); break;
    case HistoryResult::error: head = _("Error"); break;
    case HistoryResult::other: head = printable(r.result_text); break;
  }
  if (r.result == HistoryResult::unknown && r.reason == HistoryReason::none) {
    return fill(_("%1: the whole image was sent, but the device never said how it ended"), {head});
  }
  // A failure the device reported needs no more words.
  if (r.reason == HistoryReason::none || (r.result == HistoryResult::failure && r.reason == HistoryReason::reported_failure)) {
    return head;
  }
  // The words a run says for the same outcome; a reason this release does
  // not know is shown as written.
  const std::optional<fleet::Reason> reason = fleet::reason_named(r.reason_text);
  if (!reason) return fill(_("%1: %2"), {head, printable(r.reason_text)});
  const fleet::Phase phase = r.phase ? fleet::phase_named(*r.phase).value_or(fleet::Phase::sending) : fleet::Phase::sending;
  if (*reason == fleet::Reason::address_refused) {
    return fill(_("%1: the address names no single device"), {head});
  }
  return fill(_("%1: %2"), {head, reason_words(*reason, phase)});
}

}  // namespace cli
