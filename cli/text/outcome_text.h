#pragma once
// The words for how a device's upgrade went: on the board while it runs, in
// the summary and the JSON's "detail" at the end, and the hints that follow.
// All from the engine's typed outcomes.

#include <ostream>
#include <string>
#include <vector>

#include "cli/terminal/colour.h"
#include "fleet/outcome.h"
#include "fleet/target.h"

namespace cli {

// A device as the summary reports it: whom, and how it went.
struct SummaryRow {
  fleet::Target target;
  fleet::DeviceOutcome outcome;
  // Left out by --skip-done: the history says it runs this image already.
  bool skipped = false;
  // Left out by --exclude or --exclude-from: never contacted.
  bool excluded = false;
};

// "Connecting", "Sending", "Burning", "Waiting".
const char* phase_word(fleet::Phase phase);

// What happened, in a few words; empty for a plain success. The JSON's
// "detail" and the summary's note.
std::string detail_text(const SummaryRow& row);
// The same words for a reason as an outcome of any kind gives it, for the
// history too ("connection lost while Burning").
std::string reason_words(fleet::Reason reason, fleet::Phase phase, int error_number = 0,
                         std::chrono::milliseconds stall_timeout = {}, bool reboot_sent = false);
// The same for one attempt, on the board.
std::string attempt_detail(const fleet::AttemptOutcome& outcome);

// How a line of the board or the summary begins: "Success", "Failure",
// "Unknown: ...", "Error: ...", with its tone.
struct Headline {
  std::string text;
  Tone tone = Tone::plain;
};
Headline attempt_headline(const fleet::AttemptOutcome& outcome);

// What to try after each kind of ending, one line each, said once however
// many devices had it.
void print_hints(std::ostream& out, const std::vector<SummaryRow>& rows);

}  // namespace cli
