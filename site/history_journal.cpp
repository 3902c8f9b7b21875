#include "site/history_journal.h"

#include <algorithm>
#include <cerrno>

#include "site/history_line.h"

namespace site {

JournalAppend HistoryJournal::append(const HistoryEntry& entry) {
  JournalAppend done;
  const bool stuck = lock_stuck_.load(std::memory_order_relaxed);
  done.result = append_journal_line(path_, history_line(entry), stuck ? std::min(BRIEF_LOCK_WAIT, lock_wait_) : lock_wait_);
  const bool timed_out = done.result.step == AppendResult::Step::lock && done.result.error == EWOULDBLOCK;
  if (timed_out != stuck) lock_stuck_.store(timed_out, std::memory_order_relaxed);
  if (!done.result.ok()) done.first_failure = !failed_.exchange(true, std::memory_order_acq_rel);
  return done;
}

}  // namespace site
