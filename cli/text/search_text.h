#pragma once
// A search's notices and failures, in words: shared by `ketra search` and
// `ketra upgrade --all`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "discovery/sweep.h"

namespace cli {

// "asking 254 addresses one by one, 1000 per second: about 1 s before the
// wait for answers begins", and how many the broadcast of an interface's own
// network reaches instead.
std::string sweep_notice(const discovery::SweepRequest& request);

// Says on standard error, as who ("ketra search"), how the asking one by one
// goes: on a terminal a line kept up to date, elsewhere a line every
// PIPED_EVERY; and, either way, how long it took once it is over.
inline constexpr std::chrono::seconds SWEEP_PIPED_EVERY{5};
std::function<void(const discovery::SweepProgress&)> sweep_progress_teller(std::string who);

// Why the search could not run at all.
std::string sweep_failure_text(const discovery::SweepResult& result);

// The warning for answers the kernel dropped, or empty when none were.
std::string lost_answers_text(std::uint64_t answers_lost);

}  // namespace cli
