#pragma once
// How an upgrade of one device went, as typed values: cli/ and ui/ word them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fleet {

// Where an attempt got to. waiting: not started (yet).
enum class Phase { waiting, connecting, sending, burning };

enum class Result {
  success,  // the device reported success
  failure,  // the device reported failure
  // The whole image was sent, then the device hung up or went silent before
  // it said how it ended: it may be writing, or may have finished. Final for
  // the run: never tried again, so that no device is flashed twice.
  unknown,
  error,  // it never got the whole image (or never started)
};

enum class Reason {
  none,              // a plain success
  reported_failure,  // the device said failure
  // No connection: another try may get past these.
  connect_refused,
  connect_timed_out,
  connect_failed,
  no_socket,  // errno says why (most often the process is out of descriptors)
  // Cut off before the whole image was out: another try may get past these.
  lost_while_sending,
  silent_while_sending,
  // After the whole image was out: unknown, final.
  lost_after_image,
  silent_after_image,
  // The run was stopped.
  interrupted_connecting,   // nothing was sent
  interrupted_sending,      // the device did not get the whole image
  interrupted_after_image,  // it may still be writing: do not power it off
  not_started,              // still in line when the run was stopped
  // A search answer with no address that names a device: never tried.
  address_refused,
};

// The reason's name as scripts and the history read it ("connect_refused").
const char* reason_name(Reason reason);
const char* result_name(Result result);
// "waiting", "connecting", "sending", "burning".
const char* phase_name(Phase phase);
// The values those names stand for; nothing for a name not known.
std::optional<Reason> reason_named(std::string_view name);
std::optional<Phase> phase_named(std::string_view name);

// When a device was told to reboot, for the check that it came back.
struct RebootSent {
  std::chrono::steady_clock::time_point at;
  // The device hung up after the command (rather than us giving up waiting
  // for it to): a sign that the reboot took effect.
  bool closed_by_device = false;
};

// How one attempt ended.
struct AttemptOutcome {
  Result result = Result::error;
  Reason reason = Reason::none;
  Phase phase = Phase::connecting;  // the last one it reached
  int error_number = 0;             // no_socket
  std::chrono::milliseconds stall_timeout{0};  // silent_*: the bound it went past
  std::optional<RebootSent> reboot;

  // Ended before the whole image was out, for a reason another try may get
  // past. Never once the whole image was sent, never a reported failure,
  // never an interruption.
  bool worth_retrying() const;
  bool interrupted() const;
};

// How a device ended for the whole run: its last attempt, and with a reboot
// check whether it came back.
struct DeviceOutcome {
  Result result = Result::error;
  Reason reason = Reason::not_started;
  Phase phase = Phase::waiting;
  int error_number = 0;
  std::chrono::milliseconds stall_timeout{0};
  bool reboot_sent = false;
  // Told to reboot in a run that checks devices come back: its success then
  // waits on returned.
  bool reboot_checked = false;
  int attempts = 0;  // 0: never started
  // Its last attempt wanted another try, but the run was stopped first.
  bool retry_cut_short = false;

  struct Return {
    bool back = false;
    double after_s = 0;  // from the reboot command to the answer that counted
  };
  // With a reboot check, for a device told to reboot: set once it is known.
  std::optional<Return> returned;

  bool interrupted() const;
};

}  // namespace fleet
