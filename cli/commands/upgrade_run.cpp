/*
 * Carries one rollout from its checks to its outcomes while a progress board shows it. Events
 * leave the run through a fan-out to the board's observer and to the observers the caller passed
 * in. The calling thread sleeps until the run is over or a signal arrives. prepare() comes before
 * run(), and its message must be empty for the run to go ahead.
 */
#include "cli/commands/upgrade_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "discovery/device_search.h"
#include "upgrade/image_trailer.h"
#include "cli/text/words.h"

namespace cli {
namespace {

ProgressBoard::Run board_run(const fleet::RunPlan& plan) {
  ProgressBoard::Run run;
  run.names.reserve(plan.targets.size());
  for (const fleet::Target& t : plan.targets) run.names.push_back(t.ip);
  // Widened before the addition, so the sum is made in 64 bits.
  run.image_bytes = std::uint64_t{plan.image.trailer().image_len()} + IMAGE_TRAILER_SIZE;
  // With persist set the board gets -1, whatever plan.retries says.
  run.retries = plan.persist ? -1 : plan.retries;
  // A confirm time counts only if the devices are rebooted. Dividing by 1000.0 keeps the fraction:
  // 1500 becomes 1.5.
  if (plan.confirm_within && plan.attempt.reboot) run.confirm_within_s = plan.confirm_within->count() / 1000.0;
  return run;
}

// Takes an errno value. A port in use gets its own text because the user can cure it by closing
// the other program; other errors show the system's wording.
std::string confirm_port_problem(int error) {
  const std::string port = std::to_string(DISCOVERY_PORT);
  if (error == EADDRINUSE) {
    return fill(_("cannot confirm the reboots: UDP port %1 is held by another program (perhaps the Ketra Upgrade "
                  "Tool or another ketra); the devices answer there. Close it and try again, or leave out --confirm"),
                {port});
  }
  return fill(_("cannot confirm the reboots: cannot listen on UDP port %1 (%2); the devices answer there. Fix that "
                "and try again, or leave out --confirm"),
              {port, std::strerror(error)});
}

std::string watch_port_problem(int error) {
  const std::string port = std::to_string(DISCOVERY_PORT);
  if (error == EADDRINUSE) {
    return fill(_("cannot wait for the site's devices: UDP port %1 is held by another program (perhaps the Ketra "
                  "Upgrade Tool or another ketra), and the devices answer there. Close it and try again, or leave "
                  "out --persist"),
                {port});
  }
  return fill(_("cannot wait for the site's devices: cannot listen on UDP port %1 (%2)"), {port, std::strerror(error)});
}

}  // namespace

// board_run() reads the plan that run_ then takes by move, so board_ must be declared before run_:
// members are built in declaration order, not in the order of this list.
UpgradeRun::UpgradeRun(fleet::RunPlan plan, BoardPlan board, SignalWait& signals,
                       std::vector<fleet::FleetObserver*> also, fleet::SiteWatch* watch)
    : signals_(signals),
      live_(board.style.live),
      board_(board.out, board.style, board_run(plan)),
      observer_(board_, over_),
      fan_({&observer_}),
      watch_(watch),
      run_(std::move(plan), fan_) {
  for (fleet::FleetObserver* o : also) fan_.add(o);
  // The callback keeps this, so the object must stay at its address while the board can call it.
  board_.count_from([this] { return run_.counts(); });
}

UpgradeRun::~UpgradeRun() = default;

// Returns an empty string on success, otherwise the message for the first step that failed; later
// steps are then not tried.
std::string UpgradeRun::prepare() {
  // Without these the run could neither hear Ctrl-C nor learn that it is over.
  if (const int error = signals_.error() ? signals_.error() : over_.error()) {
    return fill(_("cannot start: %1"), {std::strerror(error)});
  }
  if (watch_) {
    if (const int error = watch_->start(); error != 0) return watch_port_problem(error);
  }
  if (const int error = run_.prepare(); error != 0) return confirm_port_problem(error);
  return {};
}

std::vector<fleet::DeviceOutcome> UpgradeRun::run(std::size_t jobs) {
  run_.set_jobs(jobs);
  board_.start(jobs);
  run_.start();
  if (watch_) watch_->watch(run_);
  // Woken when the run is over and by every signal; checked after the drain,
  // so a wake-up that comes meanwhile leaves the descriptor readable.
  for (;;) {
    over_.drain();
    if (run_.over()) break;
    // Zero means no signal, so the loop just goes round and looks at over() again.
    if (const int signal = signals_.wait(over_.fd())) stop_now(signal);
  }
  // The outcomes are read last, after the run is joined, the watch stopped and the board finished.
  run_.join();
  if (watch_) watch_->stop();
  board_.finish();
  return run_.outcomes();
}

// The first signal only cuts the run; the loop in run() goes on until it is over, so outcomes are
// still returned. The second ends the process here.
void UpgradeRun::stop_now(int signal) {
  if (stopping_) {
    // A second Ctrl-C: the person will not wait for the connections to close.
    // On a live terminal the cursor rests on the overall line: go under it.
    const std::string text =
        std::string(live_ ? "\n" : "") + "ketra upgrade: " + _("stopped at once; no summary") + "\n";
    // Written straight to descriptor 2, because _Exit runs no destructors or exit handlers and
    // need not flush buffered streams.
    [[maybe_unused]] const ssize_t n = ::write(2, text.data(), text.size());
    std::_Exit(SignalWait::exit_code(signal));
  }
  stopping_ = true;
  run_.cut();
}

}  // namespace cli
