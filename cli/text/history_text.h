#pragma once
// The words ketra uses for the history: what went wrong with the journal, why
// a --since was refused, how an attempt ended. The history itself says all
// this with typed values.

#include <cstdint>
#include <string>

#include "site/history_reader.h"
#include "site/history_record.h"
#include "site/journal_append.h"
#include "site/utc_time.h"

namespace cli {

// Why text is refused as --since; empty when it is a UTC date or time.
std::string since_problem(const std::string& text);

// Why the journal could not be opened, read or written: the system's words
// for an errno, or ours for a refusal of the journal's own (a link, a FIFO).
std::string journal_error_words(int error);

// For the one message when an upgrade cannot be recorded, e.g. "the upgrades
// are not being recorded: cannot write /home/t/.local/state/ketra/history.jsonl:
// No space left on device".
std::string journal_failure_text(const site::AppendResult& failure, const std::string& path);

// "3 lines of the history (PATH) could not be read and were skipped"; empty
// when none were.
std::string skipped_lines_text(const site::HistoryReadCounts& counts, const std::string& path);

// How the attempt ended, for a person: "Success", "Error: connection
// refused", "Unknown: connection lost after the image"; texts this release
// does not know are shown as written (made printable).
std::string outcome_words(const site::HistoryRecord& record);

}  // namespace cli
