#pragma once
// How a device came out of a run, in one word: the one judgement that the
// halt, the dialog's rows, ketra's summary and JSON, the report, the history's
// "done" and the role's site filter all read.

#include "fleet/outcome.h"

namespace fleet {

enum class Verdict {
  succeeded,    // it reported success (and, where that was checked, came back after its reboot)
  failed,       // it said failure, or never got the whole image
  unknown,      // it got the whole image, then went before saying how it ended
  not_back,     // a success, but it did not answer again after its reboot
  stopped,      // the run was stopped or cut while it was under way
  not_started,  // the run ended before its turn
};

// The one rule.
Verdict verdict_of(const DeviceOutcome& outcome);

// "succeeded", "failed", "unknown", "not_back", "stopped", "not_started": as
// scripts and reports read it.
const char* verdict_name(Verdict verdict);

// Whether the device ended holding the whole image: it said how the image
// went (success, or a failure once it was burning), or went silent or was
// cut after taking all of it. What the site remembers it received.
bool received_whole_image(const DeviceOutcome& outcome);

// Whether it counts against a run's failure limit: anything that was started
// and did not succeed.
inline bool counts_as_failed(Verdict verdict) {
  return verdict != Verdict::succeeded && verdict != Verdict::not_started;
}

}  // namespace fleet
