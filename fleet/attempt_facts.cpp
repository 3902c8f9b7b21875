#include "fleet/attempt_facts.h"

namespace fleet {

// The last bytes handed to the socket may still be in our buffers, and a
// device that hangs up halfway resets the connection over what it did not
// read: neither got the whole image, so another try cannot flash it twice;
// unless the device had acknowledged every byte before it reset.
bool had_whole_image(const AttemptFacts& f) {
  if (f.phase == Phase::burning || f.reported_all_sent) return true;
  // Acknowledged means taken in by the device: whatever it did next, sending
  // the image again could flash it twice.
  if (f.image_bytes > 0 && f.acknowledged_at_end && *f.acknowledged_at_end >= f.image_bytes) return true;
  return f.sent_all && !f.reset && f.unacknowledged_at_end == 0;
}

AttemptOutcome outcome_of(const AttemptFacts& f) {
  AttemptOutcome outcome;
  outcome.phase = f.phase;
  if (f.connect != platform::ConnectResult::ok) {
    outcome.phase = Phase::connecting;
    if (f.interrupted) {
      outcome.reason = Reason::interrupted_connecting;
      return outcome;
    }
    switch (f.connect) {
      case platform::ConnectResult::refused: outcome.reason = Reason::connect_refused; break;
      case platform::ConnectResult::timed_out: outcome.reason = Reason::connect_timed_out; break;
      case platform::ConnectResult::no_socket:
        outcome.reason = Reason::no_socket;
        outcome.error_number = f.connect_errno;
        break;
      default: outcome.reason = Reason::connect_failed; break;
    }
    return outcome;
  }
  if (f.result) {
    // A result is final, also when an interrupt came while the reboot command
    // was still waiting for the device to hang up.
    outcome.result = *f.result ? Result::success : Result::failure;
    outcome.reason = *f.result ? Reason::none : Reason::reported_failure;
    if (*f.result) outcome.reboot = f.reboot;
  } else if (f.interrupted) {
    // Cut off by us once the whole image is out, the device may be writing
    // it, whatever it last reported: the warning errs on the side of care,
    // unless what the device acknowledged says it never had all of it.
    const bool short_of_it = f.image_bytes > 0 && f.acknowledged_at_end && *f.acknowledged_at_end < f.image_bytes;
    outcome.reason = had_whole_image(f) || (f.sent_all && !short_of_it) ? Reason::interrupted_after_image
                                                                          : Reason::interrupted_sending;
  } else if (had_whole_image(f)) {
    // Never tried again: the device may be writing the image it has.
    outcome.result = Result::unknown;
    outcome.reason = f.stalled ? Reason::silent_after_image : Reason::lost_after_image;
  } else {
    outcome.reason = f.stalled ? Reason::silent_while_sending : Reason::lost_while_sending;
  }
  if (f.stalled) outcome.stall_timeout = f.stall_timeout;
  return outcome;
}

}  // namespace fleet
