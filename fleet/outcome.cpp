/*
 * Turns the outcome enums into names, reads reasons and phases back from them, and sorts reasons
 * into those worth another try and those that mean the run was stopped. The lookups by name
 * compare against the name functions, so each spelling is kept in one place. Both interrupted()
 * methods rest on is_interruption, and nothing here keeps state.
 */
#include "fleet/outcome.h"

namespace fleet {

const char* reason_name(Reason reason) {
  switch (reason) {
    case Reason::none: return "none";
    case Reason::reported_failure: return "reported_failure";
    case Reason::connect_refused: return "connect_refused";
    case Reason::connect_timed_out: return "connect_timed_out";
    case Reason::connect_failed: return "connect_failed";
    case Reason::no_socket: return "no_socket";
    case Reason::lost_while_sending: return "lost_while_sending";
    case Reason::silent_while_sending: return "silent_while_sending";
    case Reason::lost_after_image: return "lost_after_image";
    case Reason::silent_after_image: return "silent_after_image";
    case Reason::interrupted_connecting: return "interrupted_connecting";
    case Reason::interrupted_sending: return "interrupted_sending";
    case Reason::interrupted_after_image: return "interrupted_after_image";
    case Reason::not_started: return "not_started";
    case Reason::address_refused: return "address_refused";
  }
  // Reached only by a value outside the enumerators; with no default above, a compiler's switch
  // warning can point out a reason added without a name.
  return "none";
}

const char* result_name(Result result) {
  switch (result) {
    case Result::success: return "success";
    case Result::failure: return "failure";
    case Result::unknown: return "unknown";
    case Result::error: break;
  }
  return "error";
}

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::waiting: return "waiting";
    case Phase::connecting: return "connecting";
    case Phase::sending: return "sending";
    case Phase::burning: return "burning";
  }
  return "waiting";
}

std::optional<Reason> reason_named(std::string_view name) {
  // Walks the enum by number, so none must stay the first enumerator, address_refused the last,
  // and the values between them without gaps. A reason added after address_refused would get a
  // name but never be found by it.
  for (int r = static_cast<int>(Reason::none); r <= static_cast<int>(Reason::address_refused); ++r) {
    if (name == reason_name(static_cast<Reason>(r))) return static_cast<Reason>(r);
  }
  return std::nullopt;
}

std::optional<Phase> phase_named(std::string_view name) {
  for (const Phase p : {Phase::waiting, Phase::connecting, Phase::sending, Phase::burning}) {
    if (name == phase_name(p)) return p;
  }
  return std::nullopt;
}

namespace {

bool is_interruption(Reason reason) {
  switch (reason) {
    case Reason::interrupted_connecting:
    case Reason::interrupted_sending:
    case Reason::interrupted_after_image:
    case Reason::not_started: return true;
    default: return false;
  }
}

}  // namespace

bool AttemptOutcome::worth_retrying() const {
  switch (reason) {
    case Reason::connect_refused:
    case Reason::connect_timed_out:
    case Reason::connect_failed:
    case Reason::no_socket:
    case Reason::lost_while_sending:
    case Reason::silent_while_sending: return true;
    default: return false;
  }
}

bool AttemptOutcome::interrupted() const { return is_interruption(reason); }

// A device whose last attempt ended in connect_refused has no interruption as its reason;
// retry_cut_short still makes it count as interrupted when the stop took away its next try.
bool DeviceOutcome::interrupted() const { return retry_cut_short || is_interruption(reason); }

}  // namespace fleet
