#pragma once
// Adding a line to the journal so that several programs at once (the dialog
// and two ketra runs) never interleave or lose one: the file is opened for
// appending, locked exclusively (flock), the whole line goes out in one
// write(), and the lock is let go. A line left half-written by a power cut or
// a crash is closed with a '\n' before the next one, so it spoils only itself.

#include <chrono>
#include <string>
#include <string_view>

namespace site {

struct AppendResult {
  // Which step failed.
  enum class Step {
    none,     // the line is in the file
    place,    // there is no place for the journal (no home folder)
    folder,   // a folder above it could not be made
    open,     // the file could not be opened or created
    lock,     // flock failed, or another program held the lock too long (EWOULDBLOCK)
    write,    // the line could not be written whole (disk full, quota, I/O error)
  };
  Step step = Step::none;
  int error = 0;  // errno of that step

  bool ok() const { return step == Step::none; }
};

// How long an append waits for another program's lock before it gives up: a
// holder writes one line and lets go, so only a stopped or stuck program holds
// it longer, and the upgrade must not wait on that.
inline constexpr std::chrono::milliseconds JOURNAL_LOCK_WAIT{3000};

// Appends line (which ends in '\n') to the journal at path, creating the file
// (0600) and its folders (0700) when missing. On a failed write the file is
// cut back to where it was, so no partial line stays behind.
AppendResult append_journal_line(const std::string& path, std::string_view line,
                                 std::chrono::milliseconds lock_wait = JOURNAL_LOCK_WAIT);

}  // namespace site
