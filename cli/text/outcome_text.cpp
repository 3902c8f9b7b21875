/*
 * Gives the words for how a device's upgrade went, from typed reasons, phases and results. The
 * outcome of one attempt and that of a whole run are reduced to the same small struct, and a
 * single switch words it, so the same reason reads alike wherever it is shown. The functions
 * around that core add what it cannot know: that a row was left out, the device's name, a retry
 * cut short, the headline's tone. The hints are chosen separately, by looking for reasons among
 * the rows.
 */
#include "cli/text/outcome_text.h"

#include <algorithm>
#include <cstring>

#include "cli/text/printable.h"
#include "cli/text/seconds.h"
#include "cli/text/words.h"

namespace cli {
namespace {

using fleet::Phase;
using fleet::Reason;
using fleet::Result;

// The parts of an outcome that its words depend on, whether of one attempt
// or of the device's whole run.
struct Said {
  Reason reason;
  // Read only for the reasons that come after the whole image was sent.
  Phase phase;
  // An errno, read only when no socket could be opened.
  int error_number;
  // Zero or less means no bound is known; silent() then leaves the seconds out.
  std::chrono::milliseconds stall_timeout;
  // Matters only with Reason::none; any other reason hides it.
  bool reboot_sent;
};

// Without a bound (a record of the history, which keeps none): "device silent".
// "device silent for 60 s while Sending"; without a bound (a record of the
// history, which keeps none), "device silent while Sending".
std::string silent(std::chrono::milliseconds bound, const char* without_bound, const char* with_bound) {
  if (bound.count() <= 0) return _(without_bound);
  // The bound is in milliseconds and the text in seconds: 1500 becomes 1.5 before it is formatted.
  return fill(_(with_bound), {seconds_text(static_cast<double>(bound.count()) / 1000.0)});
}

// An empty result means either that there is nothing to add, as after a plain success, or that the
// caller must supply the words, as for address_refused.
std::string words(const Said& s) {
  switch (s.reason) {
    case Reason::none: return s.reboot_sent ? _("reboot sent") : "";
    case Reason::reported_failure: return _("the device reported failure");
    case Reason::connect_refused: return _("connect refused");
    case Reason::connect_timed_out: return _("connect timed out");
    case Reason::connect_failed: return _("connect failed");
    case Reason::no_socket: return fill(_("cannot open a socket: %1"), {std::strerror(s.error_number)});
    case Reason::lost_while_sending: return _("connection lost while Sending");
    case Reason::silent_while_sending:
      // N_() only marks the two texts for translation; silent() translates the one it picks.
      return silent(s.stall_timeout, N_("device silent while Sending"), N_("device silent for %1 s while Sending"));
    case Reason::lost_after_image:
      // With any phase but burning, the text claims no more than that the whole image was sent.
      return s.phase == Phase::burning ? _("connection lost while Burning")
                                       : _("connection lost after the whole image was sent");
    case Reason::silent_after_image:
      return s.phase == Phase::burning
                 ? silent(s.stall_timeout, N_("device silent while Burning"), N_("device silent for %1 s while Burning"))
                 : silent(s.stall_timeout, N_("device silent after the whole image was sent"),
                          N_("device silent for %1 s after the whole image was sent"));
    case Reason::interrupted_connecting: return _("interrupted while connecting; nothing was sent");
    case Reason::interrupted_sending: return _("interrupted while Sending; the device did not get the whole image");
    case Reason::interrupted_after_image:
      return fill(_("interrupted while %1 \u2014 it may still be writing; do not power it off"), {phase_word(s.phase)});
    case Reason::not_started: return _("not started: the run stopped before its turn");
    case Reason::address_refused: break;  // said with the device's name, below
  }
  return "";
}

// False when there are no rows, so an empty summary prints no hints.
bool any_with(const std::vector<SummaryRow>& rows, std::initializer_list<Reason> reasons) {
  return std::any_of(rows.begin(), rows.end(), [&](const SummaryRow& r) {
    return std::find(reasons.begin(), reasons.end(), r.outcome.reason) != reasons.end();
  });
}

}  // namespace

const char* phase_word(Phase phase) {
  switch (phase) {
    case Phase::waiting: return _("Waiting");
    case Phase::connecting: return _("Connecting");
    case Phase::sending: return _("Sending");
    case Phase::burning: return _("Burning");
  }
  // Reached only by a value outside the enumerators above, which then reads as Waiting.
  return _("Waiting");
}

std::string reason_words(fleet::Reason reason, fleet::Phase phase, int error_number,
                         std::chrono::milliseconds stall_timeout, bool reboot_sent) {
  // Filled by position, so the order must match Said's fields; detail_text() and attempt_detail()
  // depend on it too.
  return words({reason, phase, error_number, stall_timeout, reboot_sent});
}

std::string detail_text(const SummaryRow& row) {
  // A row left out is answered from its flags before its outcome is looked at; excluded wins if
  // both flags are set.
  if (row.excluded) return _("excluded by --exclude, never contacted");
  if (row.skipped) return _("already upgraded with this image (see 'ketra history')");
  const fleet::DeviceOutcome& o = row.outcome;
  // words() is not given the device's id and returns an empty text for this reason, so it is
  // handled first.
  if (o.reason == Reason::address_refused) {
    return fill(_("device '%1' answered without a usable IPv4 address"), {row.target.id.value_or("")});
  }
  std::string text = words({o.reason, o.phase, o.error_number, o.stall_timeout, o.reboot_sent});
  // Appended to the reason, e.g. "connect refused; not tried again: the run was interrupted".
  if (o.retry_cut_short) text += _("; not tried again: the run was interrupted");
  return text;
}

std::string attempt_detail(const fleet::AttemptOutcome& o) {
  // What counts is whether reboot holds a value, not which one; with Reason::none that gives
  // "reboot sent".
  return words({o.reason, o.phase, o.error_number, o.stall_timeout, o.reboot.has_value()});
}

// Success and failure need no detail; the other results carry attempt_detail() as well, e.g.
// "Unknown: connection lost while Burning".
Headline attempt_headline(const fleet::AttemptOutcome& o) {
  switch (o.result) {
    case Result::success: return {_("Success"), Tone::good};
    case Result::failure: return {_("Failure"), Tone::bad};
    case Result::unknown: return {fill(_("Unknown: %1"), {attempt_detail(o)}), Tone::caution};
    case Result::error: break;
  }
  // Result::error ends up here. An interrupted attempt is toned as caution, to set it apart from
  // errors that were not the result of stopping.
  return {fill(_("Error: %1"), {attempt_detail(o)}), o.interrupted() ? Tone::caution : Tone::bad};
}

void print_hints(std::ostream& out, const std::vector<SummaryRow>& rows) {
  std::chrono::milliseconds stall{0};
  // One hint serves all the rows, so it quotes the longest stall timeout among them: rows with 0
  // and 60000 ms give 60 s.
  for (const SummaryRow& r : rows) stall = std::max(stall, r.outcome.stall_timeout);
  const std::string stall_s = seconds_text(static_cast<double>(stall.count()) / 1000.0);
  // Table order is output order, whatever the order of the rows. An entry may list several reasons
  // that share the same advice. Reasons with no entry, such as not_started, give no hint.
  const struct {
    std::initializer_list<Reason> reasons;
    const char* hint;
  } hints[] = {
      {{Reason::reported_failure},
       N_("a device reported failure: it could not take the image; try again, and check that the image is meant "
          "for that device")},
      {{Reason::connect_refused},
       N_("connect refused: nothing listens on TCP port 9800 there; check the address ('ketra search' lists the "
          "devices)")},
      {{Reason::connect_timed_out},
       N_("connect timed out: no answer from that address; check the address, the cable and the device's power")},
      {{Reason::connect_failed},
       N_("connect failed: the address cannot be reached from here; check the address and the routes")},
      {{Reason::no_socket},
       N_("cannot open a socket: the system gave ketra no socket for that device (\"Too many open files\": "
          "upgrade fewer devices at once with --jobs, or raise the limit with 'ulimit -n')")},
      {{Reason::lost_while_sending},
       N_("connection lost: the device hung up before it had the whole image; check it and upgrade it again "
          "(--retries tries such devices again by itself)")},
      {{Reason::silent_while_sending},
       N_("device silent: it stopped taking the image; check it and upgrade it again (a slow device may need more "
          "than --stall-timeout %1)")},
      {{Reason::lost_after_image, Reason::silent_after_image},
       N_("result unknown: the device took the whole image, then hung up or went quiet before it said how the "
          "upgrade ended; it may have upgraded, and it was not tried again so as not to flash it twice. Search "
          "for it ('ketra search') once it has had time to restart, or upgrade it again by hand")},
      {{Reason::interrupted_after_image},
       N_("an interrupted device may still be writing its firmware: do not power it off; wait a few minutes, then "
          "check it and upgrade it again if need be")},
  };
  for (const auto& h : hints) {
    // The seconds are passed with every hint, though only the one on --stall-timeout has a %1 for
    // them. The table's texts are merely marked by N_(), so they must be translated here.
    if (any_with(rows, h.reasons)) out << "ketra upgrade: " << fill(_(h.hint), {stall_s}) << '\n';
  }
}

}  // namespace cli
