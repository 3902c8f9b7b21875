#pragma once
// The journal as the engine holds it for a run: each entry appended as it
// ends, and the first failure marked, so the program says once, clearly, that
// the history is not being kept, and the upgrade goes on.
//
//   HistoryJournal journal(default_journal_path());
//   const JournalAppend done = journal.append(entry);
//   if (done.first_failure) report(done.result);  // a typed event; cli/ui word it
//
// Thread-safe: workers append at the same time (each append locks the file).

#include <atomic>
#include <chrono>
#include <string>

#include "site/history_entry.h"
#include "site/journal_append.h"

namespace site {

struct JournalAppend {
  AppendResult result;
  bool first_failure = false;  // true for exactly one failed append of this journal object
};

class HistoryJournal {
 public:
  // path empty: no place for a journal; every append fails (Step::place).
  // lock_wait: how long an append waits for another program's lock.
  explicit HistoryJournal(std::string path, std::chrono::milliseconds lock_wait = JOURNAL_LOCK_WAIT)
      : path_(std::move(path)), lock_wait_(lock_wait) {}

  const std::string& path() const { return path_; }

  // Every append is tried, also after a failure: a full disk may have room
  // again. Only the first failure is marked. Once another program has held
  // the lock too long, later appends wait for it only briefly, until one
  // gets through: a stuck program must not hold up every device that ends.
  JournalAppend append(const HistoryEntry& entry);

  // Whether any append has failed.
  bool failed() const { return failed_.load(std::memory_order_acquire); }

 private:
  static constexpr std::chrono::milliseconds BRIEF_LOCK_WAIT{100};

  const std::string path_;
  const std::chrono::milliseconds lock_wait_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> lock_stuck_{false};
};

}  // namespace site
