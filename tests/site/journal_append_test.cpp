// Appending to the journal: whole lines from several programs at once, a
// half-written line does not spoil the next, and a journal that cannot be
// written says so at once, typed, without holding the upgrade up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "site/history_journal.h"
#include "site/journal_append.h"
#include "site/journal_location.h"
#include "site/journal_refusal.h"
#include "tests/support/history_kit.h"
#include "tests/support/text_file.h"

namespace {

using namespace history_test;
using site::AppendResult;
using test_support::read_text;

// The mask keeps the permission bits together with setuid, setgid and sticky, so an unexpected one
// of those fails the comparison too. A path that cannot be examined gives 0, which matches none of
// the modes expected below.
mode_t mode_of(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(JournalAppend, SeveralProgramsAtOnceLeaveOnlyWholeLines) {
  test_support::TempDir dir;
  // Neither state nor ketra exists yet, so the writers also compete in making the folders and the
  // journal; finding them already made by another must not count as a failure.
  const std::string path = dir.path("state/ketra/history.jsonl");
  constexpr int WRITERS = 6;
  constexpr int LINES = 150;
  // Long lines (tens of kilobytes), so a line written in pieces would show.
  auto id_of = [](int writer, int n) {
    // Lengths run from 8,000 upwards and wrap: n = 40 adds 39,880 letters, n = 41 only 877. Each
    // writer has its own letter, so a line mixed from two writers matches no expected ID.
    return "w" + std::to_string(writer) + "-" + std::to_string(n) + "-" +
           std::string(static_cast<std::size_t>(8'000 + (n * 997) % 40'000), static_cast<char>('a' + writer));
  };

  // A pipe as the starting gun: every writer waits for it to close.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < WRITERS; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves by _exit, so it does not return into gtest and does not run the destructors
    // of its copies of the parent's objects, dir among them.
    if (pid == 0) {
      ::close(gate[1]);
      char go;
      // Returns at end of file, once every copy of the write end is closed. That is why the child
      // closes its own copy first: left open, it would keep this read waiting for good.
      [[maybe_unused]] const ssize_t ignored = ::read(gate[0], &go, 1);
      int failures = 0;
      for (int n = 0; n < LINES; ++n) {
        HistoryEntry e = entry({});
        e.id = id_of(w, n);
        // A wait of a minute, because each line has to queue behind those of five other writers; a
        // lock that merely took its turn should not count as a failure.
        if (!site::append_journal_line(path, site::history_line(e), std::chrono::seconds(60)).ok()) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  // Fetches each child before the journal is read, so the text below is final. Exit status 0 means
  // that all 150 appends of that writer succeeded.
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::string text = read_text(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const ReadBack back = read_all(path);
  EXPECT_EQ(back.read.counts.skipped(), 0u);
  // Together with the search for each ID below, the exact number of 900 shows that no line is
  // missing and none was written twice; a set alone would hide a repeated one.
  ASSERT_EQ(back.entries.size(), static_cast<std::size_t>(WRITERS * LINES));
  std::set<std::string> ids;
  for (const HistoryEntry& e : back.entries) ids.insert(e.id.value_or(""));
  for (int w = 0; w < WRITERS; ++w) {
    for (int n = 0; n < LINES; ++n) EXPECT_EQ(ids.count(id_of(w, n)), 1u) << "writer " << w << " line " << n;
  }
  // Made as the state folder should be: private to its user.
  EXPECT_EQ(mode_of(dir.path("state")), 0700u);
  EXPECT_EQ(mode_of(dir.path("state/ketra")), 0700u);
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(JournalAppend, AHalfWrittenLineIsClosedBeforeTheNextOne) {
  Journal journal;
  journal.add(entry({.ip = "10.0.0.1"}));
  // Forty characters and no newline, added as raw text and not through the appending code under
  // test.
  journal.add_text(site::history_line(entry({.ip = "10.0.0.2"})).substr(0, 40));  // the power went
  ASSERT_TRUE(site::append_journal_line(journal.path(), site::history_line(entry({.ip = "10.0.0.3"}))).ok());

  const ReadBack back = read_all(journal.path());
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[0].ip, "10.0.0.3");
  EXPECT_EQ(back.entries[1].ip, "10.0.0.1");
  // The appender ends the cut piece with a newline before its own line. The piece thus turns from
  // half-written into one unreadable line, and the new record stays readable; glued together, both
  // would be lost.
  EXPECT_EQ(back.read.counts.unreadable, 1u);
  EXPECT_EQ(back.read.counts.half_written, 0u);
}

TEST(JournalAppend, AJournalThatCannotBeWrittenFailsAtOnceWithItsStep) {
  test_support::TempDir dir;
  // A regular file used as a folder fails with ENOTDIR for any user, whereas missing permissions
  // would not stop a test run as root.
  const std::string file = dir.file("not-a-folder", {'x'});
  const std::string planted = dir.file("planted", {'x'});
  ASSERT_EQ(::symlink(planted.c_str(), dir.path("link.jsonl").c_str()), 0);
  // Opening this path with O_CREAT would follow the link and create its target, which the last
  // check of this test looks for.
  ASSERT_EQ(::symlink(dir.path("dangling").c_str(), dir.path("dangling.jsonl").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.path("fifo.jsonl").c_str(), 0600), 0);
  // Step and error are checked together: the step tells where the attempt ended and the error why.
  // /dev/full would open without trouble and fail only when written to, so its refusal at the open
  // step shows that the kind of file is checked before any write.
  const struct {
    const char* name;
    std::string path;
    AppendResult::Step step;
    int error;
  } cases[] = {
      // Root may write anywhere, but not below a regular file.
      {"a file where a folder must be", file + "/ketra/history.jsonl", AppendResult::Step::folder, ENOTDIR},
      {"a file as the journal's folder", file + "/history.jsonl", AppendResult::Step::folder, ENOTDIR},
      {"a folder where the journal must be", dir.path(), AppendResult::Step::open, EISDIR},
      {"a device", "/dev/full", AppendResult::Step::open, site::JOURNAL_NOT_REGULAR},
      {"no place at all", "", AppendResult::Step::place, ENOENT},
      // A link would carry the lines, with the rights of whoever runs ketra, anywhere.
      {"a link to a file", dir.path("link.jsonl"), AppendResult::Step::open, site::JOURNAL_IS_SYMLINK},
      {"a link to nothing yet", dir.path("dangling.jsonl"), AppendResult::Step::open, site::JOURNAL_IS_SYMLINK},
      // A pipe would swallow the lines without a word.
      {"a FIFO", dir.path("fifo.jsonl"), AppendResult::Step::open, site::JOURNAL_NOT_REGULAR},
  };
  for (const auto& c : cases) {
    const AppendResult result = site::append_journal_line(c.path, "{}\n");
    EXPECT_EQ(result.step, c.step) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
  EXPECT_EQ(read_text(planted), "x") << "nothing was written through the link";
  EXPECT_FALSE(std::ifstream(dir.path("dangling")).good()) << "nothing was made through the link";
}

// A write that stops part way (here at a file size limit, as a full disk
// would) fails at its step and leaves the file as it was.
TEST(JournalAppend, AWriteCutShortLeavesNoPartOfTheLine) {
  Journal journal;
  journal.add(entry({.ip = "10.0.0.1"}));
  const std::string before = read_text(journal.path());
  // Going over the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write returns EFBIG instead.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // Leaves room for 10 of the 101 bytes of the line, so its beginning can reach the file before
  // the limit strikes. Only the soft limit is lowered, because an ordinary process can raise that
  // again afterwards.
  limit.rlim_cur = before.size() + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The limit and the handler are put back right after this call, before anything is checked,
  // since they hold for the whole process and would affect every later write to a file.
  const AppendResult result = site::append_journal_line(journal.path(), std::string(100, 'y') + "\n");
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result.step, AppendResult::Step::write);
  EXPECT_EQ(result.error, EFBIG);
  // The bytes that did fit have to be removed again; otherwise the journal would end in a
  // half-written line.
  EXPECT_EQ(read_text(journal.path()), before);
}

TEST(JournalAppend, GivesUpOnALockHeldTooLongAndWritesOnceItIsFree) {
  Journal journal;
  journal.add(entry({.ip = "10.0.0.1"}));
  // Another program holds the lock (another open file description behaves so).
  const int holder = ::open(journal.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // Held until holder is closed, as no other descriptor shares this open file.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const std::string line = site::history_line(entry({.ip = "10.0.0.2"}));
  const AppendResult held = site::append_journal_line(journal.path(), line, std::chrono::milliseconds(20));
  EXPECT_EQ(held.step, AppendResult::Step::lock);
  // The error of a lock that another holds, passed on after the 20 ms have run out.
  EXPECT_EQ(held.error, EWOULDBLOCK);
  ::close(holder);
  EXPECT_TRUE(site::append_journal_line(journal.path(), line, std::chrono::milliseconds(20)).ok());
  // One entry from the start and one from the second attempt. Three would mean that the attempt
  // that gave up had written its line after all.
  EXPECT_EQ(read_all(journal.path()).entries.size(), 2u);
}

TEST(HistoryJournal, MarksOnlyTheFirstFailureAndKeepsTrying) {
  test_support::TempDir dir;
  const std::string blocker = dir.file("ketra", {'x'});  // a file where the folder must be
  site::HistoryJournal journal(dir.path("ketra/history.jsonl"));
  const site::JournalAppend first = journal.append(entry({}));
  const site::JournalAppend second = journal.append(entry({}));
  EXPECT_FALSE(first.result.ok());
  // The mark lets a caller warn once per run, while the result still tells of each failure.
  EXPECT_TRUE(first.first_failure);
  EXPECT_FALSE(second.result.ok());
  EXPECT_FALSE(second.first_failure);
  EXPECT_TRUE(journal.failed());

  // The folder can be made again (room on the disk again, say): appends work.
  ASSERT_EQ(::unlink(blocker.c_str()), 0);
  // A failure does not switch the journal off: each append tries the whole way again, here making
  // the folder now that the blocking file is gone.
  const site::JournalAppend third = journal.append(entry({}));
  EXPECT_TRUE(third.result.ok());
  EXPECT_FALSE(third.first_failure);
  // The two entries that failed are not kept back for later; just the third one is in the file.
  EXPECT_EQ(read_all(journal.path()).entries.size(), 1u);
}

TEST(HistoryJournal, WorkersOfOneRunAppendAtOnceAndOnlyOneOfThemReportsAFailure) {
  constexpr int WORKERS = 8;
  constexpr int EACH = 40;
  test_support::TempDir dir;
  const std::string blocker = dir.file("blocked", {'x'});
  site::HistoryJournal good(dir.path("ketra/history.jsonl"));
  // Its folder is a regular file, so each of the 320 appends fails, and the workers compete for
  // the one mark of the first failure.
  site::HistoryJournal bad(blocker + "/history.jsonl");
  std::atomic<int> first_failures{0}, good_failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < WORKERS; ++w) {
    // The worker number is taken by value, because w changes while the threads run. The rest is
    // taken by reference and outlives them, as they are joined below.
    workers.emplace_back([&, w] {
      for (int n = 0; n < EACH; ++n) {
        if (!good.append(entry({.ip = "10.0." + std::to_string(w) + "." + std::to_string(n)})).result.ok()) {
          ++good_failures;
        }
        if (bad.append(entry({})).first_failure) ++first_failures;
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(good_failures.load(), 0);
  // Checking and setting the mark has to be one step: if two workers could both find it unset,
  // this would sometimes be 2.
  EXPECT_EQ(first_failures.load(), 1);
  const ReadBack back = read_all(good.path());
  EXPECT_EQ(back.entries.size(), static_cast<std::size_t>(WORKERS * EACH));
  EXPECT_EQ(back.read.counts.skipped(), 0u);
}

TEST(JournalLocation, FollowsTheXdgRules) {
  // A null pointer stands for an unset variable. An empty or relative XDG_STATE_HOME is treated
  // like an unset one, and HOME must be absolute too. If neither serves, the path is empty, which
  // append_journal_line refuses at its place step.
  const struct {
    const char* xdg_state_home;
    const char* home;
    const char* path;
  } cases[] = {
      {"/srv/state", "/home/t", "/srv/state/ketra/history.jsonl"},
      {nullptr, "/home/t", "/home/t/.local/state/ketra/history.jsonl"},
      {"", "/home/t", "/home/t/.local/state/ketra/history.jsonl"},
      {"relative/state", "/home/t", "/home/t/.local/state/ketra/history.jsonl"},
      {"/srv/state", nullptr, "/srv/state/ketra/history.jsonl"},
      {nullptr, nullptr, ""},
      {"state", "home/t", ""},
  };
  for (const auto& c : cases) {
    // The texts in parentheses replace null pointers in the message, which must not be streamed as
    // C strings.
    EXPECT_EQ(site::journal_path_for(c.xdg_state_home, c.home), c.path)
        << (c.xdg_state_home ? c.xdg_state_home : "(unset)") << ", " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
