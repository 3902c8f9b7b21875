/*
 * Words a search's notice, progress and failures. The notice is worked out from the plan for the
 * request alone. The progress callback writes straight to standard error and keeps state between
 * calls, so each sweep needs a teller of its own; the other functions only return text.
 */
#include "cli/text/search_text.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/terminal/terminal.h"

#include "cli/text/printable.h"
#include "cli/text/seconds.h"
#include "discovery/device_search.h"
#include "discovery/listen_failure.h"
#include "cli/text/words.h"

namespace cli {

std::string sweep_notice(const discovery::SweepRequest& request) {
  const discovery::SweepPlan plan = discovery::plan_sweep(request);
  std::string text;
  if (plan.on_link > 0) {
    std::string links;
    // Joins the names with commas, as in "eth0, wlan0"; the 0 lifts printable()'s width limit, so
    // long names are not cut.
    for (const std::string& link : plan.links) links += (links.empty() ? "" : ", ") + printable(link, 0);
    text = fill(n_("%1 address on the network of %2 hear its broadcast, not asked one by one; ",
                   "%1 addresses on the network of %2 hear its broadcast, not asked one by one; ", plan.on_link),
                {std::to_string(plan.on_link), links});
  }
  const double wait_s = static_cast<double>(request.wait.count()) / 1000;
  // The asking plus the wait, rounded up so the total is not understated: 1 s of asking and a wait
  // of 2.5 s give 4.
  const std::string in_all = std::to_string(static_cast<long long>(std::ceil(static_cast<double>(plan.takes.count()) + wait_s)));
  // With nothing to ask one by one, only the wait is announced, after the broadcast text if there
  // is one.
  if (plan.hosts == 0) {
    return text + fill(_("waiting %1 s for answers: about %2 s in all"), {seconds_text(wait_s), in_all});
  }
  return text + fill(n_("asking %1 address one by one, %2 per second: about %3 s before the wait for answers "
                        "begins, about %4 s in all",
                        "asking %1 addresses one by one, %2 per second: about %3 s before the wait for answers "
                        "begins, about %4 s in all",
                        plan.hosts),
                     {std::to_string(plan.hosts), seconds_text(request.rate), std::to_string(plan.takes.count()),
                      in_all});
}

std::function<void(const discovery::SweepProgress&)> sweep_progress_teller(std::string who) {
  // Decided once, when the teller is made; later calls do not look at stderr again.
  const bool live = is_terminal(stderr);
  // The elapsed seconds at which the next piped line is due, 5 at first. Shared because a
  // std::function can be copied: all copies then move the same threshold, and the lambda can
  // change it without being mutable.
  auto next_line = std::make_shared<double>(std::chrono::duration<double>(SWEEP_PIPED_EVERY).count());
  return [who = std::move(who), live, next_line](const discovery::SweepProgress& p) {
    std::string text = who + ": ";
    if (p.done) {
      char took[32];
      std::snprintf(took, sizeof took, "%.1f", p.elapsed_s);
      text += fill(n_("asked %1 address in %2 s; waiting for answers", "asked %1 addresses in %2 s; waiting for answers",
                      p.asked),
                   {std::to_string(p.asked), took});
    } else {
      const std::string asked = std::to_string(p.asked), hosts = std::to_string(p.hosts);
      // Without an estimate no time is promised. Rounding up makes 0.2 s left read as 1, not 0.
      text += p.left_s ? fill(_("asked %1 of %2 addresses, about %3 s left"),
                              {asked, hosts, std::to_string(static_cast<long long>(std::ceil(*p.left_s)))})
                       : fill(_("asked %1 of %2 addresses"), {asked, hosts});
    }
    // On a terminal each call goes back to the line's start and clears it, so a shorter text
    // leaves no remains of a longer one.
    if (live) {
      // One line, kept up to date; the last one stays.
      std::fprintf(stderr, "\r\x1b[K%s%s", text.c_str(), p.done ? "\n" : "");
    } else if (p.done || p.elapsed_s >= *next_line) {
      // The next line is due 5 s after this report, not after the old threshold: one at 7.2 s sets
      // 12.2, so late calls cause no burst.
      std::fprintf(stderr, "%s\n", text.c_str());
      *next_line = p.elapsed_s + std::chrono::duration<double>(SWEEP_PIPED_EVERY).count();
    }
    // The live line has no newline until the end, so a buffered stream could hold it back.
    std::fflush(stderr);
  };
}

std::string sweep_failure_text(const discovery::SweepResult& result) {
  using Failure = discovery::SweepResult::Failure;
  switch (result.failure) {
    // Empty when the search did run, so a caller can test the text itself.
    case Failure::none: return {};
    // It names the interface as given on the command line.
    case Failure::interface_unusable: return printable(result.interface_problem, 0);
    case Failure::no_interface: return _("no network interface is up that can broadcast; connect one and try again");
    case Failure::no_socket: return _("cannot open a UDP socket; check the system's limits on open files");
    case Failure::port_unavailable: return listen_failure_text(result.bind_error, DISCOVERY_PORT, "try again");
  }
  return {};
}

std::string lost_answers_text(std::uint64_t answers_lost) {
  // Zero returns early, so the count given to n_() to choose singular or plural is at least 1.
  if (answers_lost == 0) return {};
  return fill(n_("%1 answer could not be taken: they came in faster than they could be read, so devices may be "
                 "missing from the list. Search again, or a part of the network at a time (--interface, --range)",
                 "%1 answers could not be taken: they came in faster than they could be read, so devices may be "
                 "missing from the list. Search again, or a part of the network at a time (--interface, --range)",
                 answers_lost),
              {std::to_string(answers_lost)});
}

}  // namespace cli
