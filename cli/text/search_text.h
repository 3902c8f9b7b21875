#pragma once
// A search's notices and failures, in words: shared by `ketra search` and
// `ketra upgrade --all`.

#include <cstdint>
#include <string>

#include "discovery/sweep.h"

namespace cli {

// "asking 254 addresses one by one, 1000 per second: about 1 s before the
// wait for answers begins".
std::string sweep_notice(const discovery::SweepRequest& request);

// Why the search could not run at all.
std::string sweep_failure_text(const discovery::SweepResult& result);

// The warning for answers the kernel dropped, or empty when none were.
std::string lost_answers_text(std::uint64_t answers_lost);

}  // namespace cli
