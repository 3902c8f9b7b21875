#pragma once
// The records of a history newest first by when each attempt started. Lines
// are appended as attempts end, so in a run of many devices at once, or in a
// file merged from several sites, the order of the lines is not quite that of
// the starts. Passes over the same bytes: the first sees whether the records
// the caller wants are in start order; when they are, the next hands them over
// as it meets them, with flat memory. When not, one more notes each record's
// start (8 bytes a record), and the last hands them over in order: what
// arrives early waits, copied, for its turn, so memory grows with how far the
// lines stray from start order (a journal as one computer appends it strays
// by the attempts in progress at once).

#include <functional>

#include "site/history_reader.h"

namespace site {

// Like HistoryFile::read_newest_first, for the records wanted says yes to,
// in order of start, newest first (among equal starts, the later line first).
// The counts are those of one pass.
HistoryRead read_newest_by_start(HistoryFile& file, const std::function<bool(const HistoryRecord&)>& wanted,
                                 const HistoryVisitor& visit);

}  // namespace site
