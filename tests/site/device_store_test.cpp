// The known devices of a site: what searches and upgrades leave in the store,
// a store that must not be trusted (refused, and left as it was), a program
// killed in the middle of a search, two programs writing at once, a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "site/device_memory.h"
#include "site/device_store.h"
#include "site/store_location.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

namespace {

using site::DeviceStore;
using site::KnownDevice;
using site::SeenDevice;
using site::StoreProblem;
using test_support::TempDir;

SeenDevice dev(int n, const std::string& ip_prefix = "10.0.0.") {
  return {"dev-" + std::to_string(n), ip_prefix + std::to_string(n), "02:6b:00:00:00:" + std::to_string(10 + n)};
}

// ASSERT macros only work in functions returning void, so a failure is recorded here without
// stopping the test. Callers that go on to use the store check the pointer first.
std::unique_ptr<DeviceStore> open_store(const std::string& path) {
  DeviceStore::Opened opened = DeviceStore::open(path, DeviceStore::Open::create);
  EXPECT_TRUE(opened.status.ok()) << site::store_problem_name(opened.status.problem) << " " << opened.status.detail;
  return std::move(opened.store);
}

std::map<std::string, KnownDevice> by_mac(const DeviceStore& store) {
  const site::KnownDevices known = store.devices();
  EXPECT_TRUE(known.status.ok()) << known.status.detail;
  std::map<std::string, KnownDevice> out;
  // A device known only by address has no MAC and gets the key "ip:" plus that address, so several
  // of them do not collapse into one empty key.
  for (const KnownDevice& d : known.devices) out[d.mac.empty() ? "ip:" + d.ip : d.mac] = d;
  return out;
}

mode_t file_mode(const std::string& path) {
  struct stat info{};
  // The mask keeps the setuid, setgid and sticky bits along with the permissions. A file that
  // cannot be examined gives 0, which matches none of the modes expected here.
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(DeviceStore, RemembersEveryDeviceAndWhichOnesAnsweredTheLastSearch) {
  TempDir dir;
  const std::string path = site::device_store_path(dir.path("state/ketra/history.jsonl"));
  EXPECT_EQ(path, dir.path("state/ketra/devices.sqlite"));
  auto store = open_store(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(file_mode(path), 0600u) << "a user's own store is the user's alone";

  ASSERT_TRUE(store->record_search({dev(1), dev(2), dev(3)}, 1000).ok());
  // The next day: device 1 answers from a new address as a new id, 3 is off.
  SeenDevice moved = dev(1);
  // Address and id both change, so the MAC is the only thing left to recognise the device by.
  moved.ip = "10.0.0.91";
  moved.id = "dev-1-renamed";
  ASSERT_TRUE(store->record_search({moved, dev(2)}, 2000).ok());

  auto known = by_mac(*store);
  ASSERT_EQ(known.size(), 3u) << "a device that changed its address and id is still one device";
  const KnownDevice& one = known[dev(1).mac];
  EXPECT_EQ(one.ip, "10.0.0.91");
  EXPECT_EQ(one.id, "dev-1-renamed");
  // Recording a known device again moves last_seen on but leaves first_seen alone.
  EXPECT_EQ(one.first_seen, 1000);
  EXPECT_EQ(one.last_seen, 2000);
  EXPECT_TRUE(one.answered_last_search);
  const KnownDevice& three = known[dev(3).mac];
  EXPECT_FALSE(three.answered_last_search);
  EXPECT_EQ(three.last_seen, 1000) << "missing since the first search";
  EXPECT_EQ(three.ip, "10.0.0.3");
  // The missing alone, as the whole list tells them.
  const site::KnownDevices missing = store->missing();
  EXPECT_TRUE(missing.status.ok());
  ASSERT_EQ(missing.devices.size(), 1u);
  EXPECT_EQ(missing.devices[0].mac, three.mac);
  EXPECT_EQ(missing.devices[0].last_seen, three.last_seen);

  // Device 3 answers late, after the search was recorded: it is back.
  ASSERT_TRUE(store->record_seen({dev(3)}, 2500).ok());
  EXPECT_TRUE(by_mac(*store)[dev(3).mac].answered_last_search);
  // record_seen() adds to the last search and does not start a new one. Devices 1 and 2 were not
  // in that call and still count as having answered.
  EXPECT_TRUE(store->missing().devices.empty());

  // Newest seen first; a second program sees the same.
  auto again = open_store(path);
  // Device 3 was seen at 2500 and the other two at 2000, so 3 comes first and the last entry has
  // 2000. The first store is still open while this one reads.
  const site::KnownDevices listed = again->devices();
  ASSERT_EQ(listed.devices.size(), 3u);
  EXPECT_EQ(listed.devices.front().mac, dev(3).mac);
  EXPECT_EQ(listed.devices.back().last_seen, 2000);
}

TEST(DeviceStore, RemembersTheLastImageEachDeviceReceivedWhole) {
  TempDir dir;
  auto store = open_store(dir.path("devices.sqlite"));
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->record_search({dev(1), dev(2)}, 1000).ok());

  // By MAC, as a search gave it; then again with a newer image.
  ASSERT_TRUE(store->record_received({"10.0.0.1", "dev-1", dev(1).mac, {"a.img", "aa", "succeeded", 1500}}).ok());
  // Same device, later image: it replaces a.img, although its verdict is "unknown" and the earlier
  // one was "succeeded".
  ASSERT_TRUE(store->record_received({"10.0.0.1", "dev-1", dev(1).mac, {"b.img", "bb", "unknown", 1600}}).ok());
  // By address alone (upgraded with --ip): the device last seen there.
  ASSERT_TRUE(store->record_received({"10.0.0.2", std::nullopt, std::nullopt, {"a.img", "aa", "not_back", 1700}}).ok());
  // At an address no search has seen: known by that address until one does.
  ASSERT_TRUE(store->record_received({"10.0.0.7", std::nullopt, std::nullopt, {"a.img", "aa", "succeeded", 1800}}).ok());

  auto known = by_mac(*store);
  ASSERT_EQ(known.size(), 3u);
  ASSERT_TRUE(known[dev(1).mac].last_image);
  EXPECT_EQ(known[dev(1).mac].last_image->name, "b.img");
  EXPECT_EQ(known[dev(1).mac].last_image->verdict, "unknown");
  ASSERT_TRUE(known[dev(2).mac].last_image);
  EXPECT_EQ(known[dev(2).mac].last_image->verdict, "not_back");
  // operator[] adds an empty entry for a key that is not there, so a missing device fails this
  // check before anything is dereferenced.
  ASSERT_TRUE(known["ip:10.0.0.7"].last_image);
  EXPECT_FALSE(known["ip:10.0.0.7"].answered_last_search);

  // That device answers a search at its address, with its MAC: one device,
  // with what it received.
  ASSERT_TRUE(store->record_search({dev(1), dev(2), dev(7)}, 2000).ok());
  known = by_mac(*store);
  // Still three: the entry known by address alone was joined to the MAC that answered there and
  // did not stay beside it.
  ASSERT_EQ(known.size(), 3u);
  ASSERT_TRUE(known[dev(7).mac].last_image);
  EXPECT_EQ(known[dev(7).mac].last_image->at, 1800);
  // The time of the upgrade, not of the search at 2000: the joined device keeps the earlier
  // history.
  EXPECT_EQ(known[dev(7).mac].first_seen, 1800);
}

TEST(DeviceStore, ForgetsADeviceByItsIpIdOrMacAlone) {
  const struct {
    const char* name;
    std::size_t gone;
  } cases[] = {{"10.0.0.2", 1}, {"dev-2", 1}, {"02:6b:00:00:00:12", 1}, {"10.0.0", 0}, {"", 0}, {"DEV-2", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto store = open_store(dir.path("devices.sqlite"));
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->record_search({dev(1), dev(2), dev(3)}, 1000).ok());
    const DeviceStore::Forgotten forgotten = store->forget(c.name);
    // A name that matches nothing is no error: the status is ok and the count is 0.
    EXPECT_TRUE(forgotten.status.ok());
    EXPECT_EQ(forgotten.devices, c.gone);
    EXPECT_EQ(by_mac(*store).size(), 3u - c.gone);
  }
}

// Another program's database: a table of its own, or an id of its own.
void make_foreign(const std::string& path, const char* sql) {
  // Goes through SQLite directly, past the store's own checks. The connection is closed again
  // before the store opens the file.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(DeviceStore, RefusesWhatItMustNotTrustAndLeavesItAsItWas) {
  // Each case prepares the path in a fresh folder and names the problem that opening it must
  // report. The last case puts no file there at all: the folder alone is reason enough to refuse.
  const struct {
    const char* what;
    std::function<void(const TempDir&, const std::string&)> make;
    StoreProblem problem;
  } cases[] = {
      {"a link", [](const TempDir& d, const std::string& p) { ASSERT_EQ(::symlink(d.path("elsewhere").c_str(), p.c_str()), 0); },
       StoreProblem::symlink},
      {"a FIFO", [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       StoreProblem::not_regular},
      {"garbage", [](const TempDir&, const std::string& p) { test_support::write_text(p, std::string(5000, 'x')); },
       StoreProblem::damaged},
      {"another program's tables", [](const TempDir&, const std::string& p) { make_foreign(p, "CREATE TABLE songs (title TEXT)"); },
       StoreProblem::foreign},
      {"another program's id", [](const TempDir&, const std::string& p) { make_foreign(p, "PRAGMA application_id=42"); },
       StoreProblem::foreign},
      {"a later layout", [](const TempDir&, const std::string& p) {
         auto store = open_store(p);
         // Closes the store first, so the new version number is written to a file nobody else has
         // open.
         store.reset();
         make_foreign(p, "PRAGMA user_version=2");
       },
       StoreProblem::newer},
      {"writable by everyone", [](const TempDir&, const std::string& p) {
         // The returned pointer is a temporary, so the store is made and closed again within this
         // statement. Only the file stays behind for chmod.
         open_store(p);
         ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
       },
       StoreProblem::writable_by_others},
      {"in a folder everyone can write", [](const TempDir& d, const std::string&) { ASSERT_EQ(::chmod(d.path().c_str(), 01777), 0); },
       StoreProblem::writable_by_others},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.path("devices.sqlite");
    c.make(dir, path);
    // lstat looks at a link itself, not at its target. Where nothing exists the struct stays
    // zeroed, so the later inode comparison (0 with 0) also shows that no file was made.
    struct stat before{};
    ::lstat(path.c_str(), &before);
    // Only regular files are read. Opening the FIFO for reading would block, as nothing writes to
    // it.
    const std::string bytes = S_ISREG(before.st_mode) ? test_support::read_text(path) : "";
    // Permission to create must not turn into permission to replace: both ways report the same
    // problem.
    for (const DeviceStore::Open how : {DeviceStore::Open::existing, DeviceStore::Open::create}) {
      DeviceStore::Opened opened = DeviceStore::open(path, how);
      EXPECT_FALSE(opened.store);
      EXPECT_EQ(opened.status.problem, c.problem) << site::store_problem_name(opened.status.problem);
    }
    // The memory a run holds says so once, and is never made anew over it.
    site::DeviceMemory memory(path);
    EXPECT_TRUE(memory.record_search({dev(1)}, 1000).first_failure);
    EXPECT_FALSE(memory.record_received({"10.0.0.1", {}, {}, {"a.img", "aa", "succeeded", 1}}).first_failure);
    struct stat after{};
    ::lstat(path.c_str(), &after);
    // The inode shows that the file was not swapped for a new one, and the bytes below show that
    // it was not changed in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (S_ISREG(before.st_mode)) EXPECT_EQ(test_support::read_text(path), bytes);
    EXPECT_FALSE(S_ISLNK(before.st_mode) && ::access(dir.path("elsewhere").c_str(), F_OK) == 0)
        << "nothing was made where the link points";
  }
}

TEST(DeviceStore, IsMadeForItsSitesGroupInASharedFolder) {
  TempDir dir;
  const std::string site_folder = dir.path("site");
  ASSERT_EQ(::mkdir(site_folder.c_str(), 0770), 0);
  // mkdir's mode is reduced by the umask, so the mode is set again here, this time with the setgid
  // bit that makes new files take the folder's group.
  ASSERT_EQ(::chmod(site_folder.c_str(), 02770), 0);
  // This umask would turn a plain 0660 into 0600, so the mode checked below cannot come from
  // creation alone. The umask belongs to the whole process and is put back before any check can
  // leave the test.
  const mode_t old_umask = ::umask(077);
  auto store = open_store(site_folder + "/devices.sqlite");
  ::umask(old_umask);
  ASSERT_TRUE(store);
  EXPECT_EQ(file_mode(site_folder + "/devices.sqlite"), 0660u) << "whatever the umask";
}

// Reports each finished search on a pipe, then is killed in the middle of the next.
TEST(DeviceStore, AProgramKilledInTheMiddleOfASearchLeavesEveryEarlierSearch) {
  TempDir dir;
  const std::string path = dir.path("devices.sqlite");
  // Makes the store and closes it at once. An SQLite connection must not be carried across a fork,
  // so the child opens its own.
  ASSERT_TRUE(open_store(path));
  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  // Large enough that recording one search takes a while, giving the kill a chance to land inside
  // it.
  constexpr int ANSWERS = 10000;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(done[0]);
    auto store = DeviceStore::open(path, DeviceStore::Open::create).store;
    for (int search = 1; store; ++search) {
      std::vector<SeenDevice> answers;
      for (int n = 0; n < ANSWERS; ++n) {
        // The search number is part of the MAC, so each search adds 10000 new devices and the
        // total tells how many searches were kept. The addresses repeat from one search to the
        // next.
        answers.push_back({"dev-" + std::to_string(n), "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250),
                           "mac-" + std::to_string(search) + "-" + std::to_string(n)});
      }
      if (!store->record_search(answers, search).ok()) break;
      // The byte is sent only after record_search() has succeeded, so the parent never counts a
      // search that was not recorded.
      const char one = 1;
      if (::write(done[1], &one, 1) != 1) break;
    }
    ::_exit(1);
  }
  ::close(done[1]);
  // Let it finish two searches, then kill it at some moment of the third.
  char got = 0;
  // Also ends when the pipe closes early because the child gave up. The check for at least two
  // searches then fails, and nothing hangs.
  int finished = 0;
  while (finished < 2 && ::read(done[0], &got, 1) == 1) ++finished;
  ::usleep(20'000);
  ::kill(child, SIGKILL);
  // Reaped before the rest of the pipe is read. With the child dead and the parent's write end
  // closed, the last read returns 0 after the remaining bytes and does not block.
  int status = 0;
  ::waitpid(child, &status, 0);
  while (::read(done[0], &got, 1) == 1) ++finished;
  ::close(done[0]);

  auto store = open_store(path);
  ASSERT_TRUE(store);
  const site::KnownDevices known = store->devices();
  ASSERT_TRUE(known.status.ok());
  // Every device of each search that was told as done; none of the one cut short.
  EXPECT_GE(finished, 2);
  // The child may die after recording a search but before sending its byte, so one more than was
  // told is allowed. After 2 told, 20000 or 30000 devices are right, while 25000 would be part of
  // a search.
  EXPECT_TRUE(known.devices.size() == static_cast<std::size_t>(finished) * ANSWERS ||
              known.devices.size() == static_cast<std::size_t>(finished + 1) * ANSWERS)
      << known.devices.size() << " devices after " << finished << " searches told as done";
}

TEST(DeviceStore, TwoProgramsWritingAtOnceLoseNothing) {
  TempDir dir;
  const std::string path = dir.path("devices.sqlite");
  constexpr int SEARCHES = 40;
  // Holds both children back until they exist. Nothing is ever written: when the parent closes the
  // last write end, both reads return at once and the two start together.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int program = 0; program < 2; ++program) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(gate[1]);
      char go;
      [[maybe_unused]] const ssize_t ignored = ::read(gate[0], &go, 1);
      // Made after the fork, so each program has its own connection to the file.
      site::DeviceMemory memory(path);
      int failures = 0;
      for (int s = 0; s < SEARCHES; ++s) {
        std::vector<SeenDevice> answers;
        for (int n = 0; n < 50; ++n) answers.push_back(dev(n, "10." + std::to_string(program) + ".0."));
        // dev() gives both programs the same MAC for the same n. The prefix 0- or 1- keeps their
        // devices apart.
        for (SeenDevice& a : answers) a.mac = std::to_string(program) + "-" + a.mac;
        if (const auto n = memory.record_search(answers, 1000 + s); !n.status.ok()) {
          ++failures;
          std::fprintf(stderr, "search: %s %s\n", site::store_problem_name(n.status.problem), n.status.detail.c_str());
        }
        // Search s gives an image to device s, so 40 searches leave one on devices 0 to 39 of this
        // program. s has to stay below the 50 answers.
        if (!memory.record_received({answers[static_cast<std::size_t>(s)].ip, {}, answers[static_cast<std::size_t>(s)].mac,
                                     {"a.img", "aa", "succeeded", 1000 + s}})
                 .status.ok()) {
          ++failures;
        }
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a change was refused while the other wrote";
  }
  auto store = open_store(path);
  ASSERT_TRUE(store);
  const site::KnownDevices known = store->devices();
  // Every search repeats the same 50 devices of its program, so 2 x 50 remain however many
  // searches ran.
  EXPECT_EQ(known.devices.size(), 100u);
  EXPECT_EQ(std::count_if(known.devices.begin(), known.devices.end(), [](const KnownDevice& d) { return d.last_image.has_value(); }),
            2 * SEARCHES);
}

// Runs body in a child of its own mount namespace with a small tmpfs on
// folder, and returns its exit code (what it found wrong is on standard error).
int in_small_filesystem(const std::string& folder, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The new namespace starts with the parent's mount propagation, so everything is made private
    // before the tmpfs is mounted. Otherwise the mount could show up outside. It goes away with
    // the child.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
      std::perror("a small filesystem of its own");
      ::_exit(100);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A death by signal becomes 128 plus its number, so an abort (6) gives 134. Setup failure gives
  // 100 and a failed fork -1, so only a body that found nothing wrong yields 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(DeviceStore, AFullDiskIsSaidOnceAndWhatWasThereStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (a filesystem of its own to fill)";
  TempDir dir;
  const int found = in_small_filesystem(dir.path(), [&] {
    int wrong = 0;
    // The body runs in a forked child, where a gtest failure would be recorded in a copy the
    // parent never sees. Each wrong result is printed and counted instead, and the count becomes
    // the exit code.
    auto expect = [&wrong](bool ok, const char* what) {
      if (!ok) std::fprintf(stderr, "wrong: %s\n", what), ++wrong;
    };
    const std::string path = dir.path("devices.sqlite");
    site::DeviceMemory memory(path);
    expect(memory.record_search({dev(1), dev(2)}, 1000).status.ok(), "the first search is kept");
    // The rest of the disk taken by something else.
    const std::string filler = dir.path("filler");
    {
      std::FILE* f = std::fopen(filler.c_str(), "wb");
      const std::string block(4096, 'f');
      // Each block is flushed at once, so a full disk stops the loop here. Otherwise the data
      // could still sit in the stream's buffer.
      while (f && std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
      }
      if (f) std::fclose(f);
    }
    std::vector<SeenDevice> many;
    // Includes dev(1) and dev(2) with the MACs they had in the first search, now at other
    // addresses.
    for (int n = 0; n < 5000; ++n) many.push_back(dev(n, "10.2." + std::to_string(n / 250) + "."));
    const site::DeviceMemory::Noted first = memory.record_search(many, 2000);
    const site::DeviceMemory::Noted second = memory.record_search(many, 3000);
    expect(first.status.problem == StoreProblem::full, site::store_problem_name(first.status.problem));
    expect(first.first_failure, "the first failure is marked");
    expect(!second.first_failure, "only the first");
    // Exactly the two from the first search: neither failed write left any of its 5000 devices
    // behind.
    const site::KnownDevices known = memory.devices();
    expect(known.status.ok() && known.devices.size() == 2, "what was there stays, and can be read");
    // With room again, it goes on from what it had.
    ::unlink(filler.c_str());
    // The same object is used again without reopening, so its earlier failures do not keep it from
    // writing.
    expect(memory.record_search(many, 4000).status.ok(), "with room again, a search is kept");
    // 5000 and not 5002, because the two devices from the first search are among them by MAC.
    expect(memory.devices().devices.size() == 5000, "all of it");
    return wrong;
  });
  EXPECT_EQ(found, 0) << "see what it found wrong above";
}

}  // namespace
