#include "fleet/history/history_journal.h"

#include "fleet/history/history_line.h"

namespace fleet {

JournalAppend HistoryJournal::append(const HistoryEntry& entry) {
  JournalAppend done;
  done.result = append_journal_line(path_, history_line(entry));
  if (!done.result.ok()) done.first_failure = !failed_.exchange(true, std::memory_order_acq_rel);
  return done;
}

}  // namespace fleet
