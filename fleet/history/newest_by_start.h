#pragma once
// The records of a history newest first by when each attempt started. Lines
// are appended as attempts end, so in a run of many devices at once, or in a
// file merged from several sites, the order of the lines is not quite that of
// the starts. Two passes over the same bytes: the first notes the start of
// each record the caller wants, the second hands them over in order. What
// arrives early waits, copied, for its turn: memory grows with how far the
// lines stray from start order, not with the history (a journal as one
// computer appends it strays by the attempts in progress at once).

#include <functional>

#include "fleet/history/history_reader.h"

namespace fleet {

// Like HistoryFile::read_newest_first, for the records wanted says yes to,
// in order of start, newest first (among equal starts, the later line first).
// The counts are those of one pass.
HistoryRead read_newest_by_start(HistoryFile& file, const std::function<bool(const HistoryRecord&)>& wanted,
                                 const HistoryVisitor& visit);

}  // namespace fleet
