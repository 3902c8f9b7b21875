// Which keys are trusted: the folders they are looked for in, and what a
// folder's files make of the check, unusable ones included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/image_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"
#include "upgrade/trusted_keys.h"

namespace {

using test_support::TempDir;
using test_support::write_text;
using Reason = KeyFileProblem::Reason;

// Two keys made by minisign -G.
const std::string FIRST_KEY =
    "untrusted comment: minisign public key 6D1045DEC2665089\n"
    "RWSJUGbC3kUQbQeYShdkSHaMntYkiUea9v+jfJO1k2LiS0IlwqVjTwrf\n";
const std::string SECOND_KEY =
    "untrusted comment: minisign public key 3BB48F3610978987\n"
    "RWSHiZcQNo+0O0Lo0/wHfxGimPn0bFGy8cJGJrNesAmEfDUVJrlU/g8l\n";
// The same sixteen hex digits stand in the comment line of FIRST_KEY, so a test can tell which key
// was loaded by its id alone.
constexpr MinisignKeyId FIRST_ID = 0x6D1045DEC2665089ULL;
constexpr MinisignKeyId SECOND_ID = 0x3BB48F3610978987ULL;

// Sets (or, with nothing, unsets) an environment variable for one test.
class ScopedVariable {
 public:
  // The old value is saved before the new one is set, and the destructor puts it back, so a test
  // that returns early on a failed ASSERT still leaves the environment as it found it.
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string at once, because the pointer getenv returns may not survive the setenv
    // or unsetenv that follows. If the variable was not set, old_ stays without a value, which is
    // not the same as holding an empty one.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that was unset before is unset again rather than left as an empty string; the
  // folder test below treats those as two separate cases.
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the callers here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TrustedKeyFolders, TheSystemFolderFirstThenTheUsersAsXdgHasIt) {
  const struct {
    // No value unsets the variable, while "" sets it to an empty string. Both rows expect the
    // folder below HOME.
    std::optional<std::string> xdg;
    std::string user_folder;
  } cases[] = {
      {"/srv/cfg", "/srv/cfg/ketra/trusted-keys"},
      {std::nullopt, "/home/tech/.config/ketra/trusted-keys"},
      {"", "/home/tech/.config/ketra/trusted-keys"},
      {"relative/cfg", "/home/tech/.config/ketra/trusted-keys"},  // ignored, as the XDG rules say
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    // Both guards live for one pass of the loop and are undone in reverse order, so no case sees
    // what an earlier one set.
    ScopedVariable home("HOME", "/home/tech");
    ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
    // Comparing whole vectors checks the number and the order as well as the names: for "/srv/cfg"
    // exactly two folders must come back, the system's and then "/srv/cfg/ketra/trusted-keys".
    EXPECT_EQ(trusted_key_folders(), (std::vector<std::string>{SYSTEM_TRUSTED_KEYS_FOLDER, c.user_folder}));
  }
  // Pointing the user's folder anywhere leaves the system's in place.
  ScopedVariable xdg("XDG_CONFIG_HOME", "/tmp/empty");
  // Spelled out rather than compared with SYSTEM_TRUSTED_KEYS_FOLDER, so changing that constant's
  // value fails here.
  EXPECT_EQ(trusted_key_folders().front(), "/etc/ketra/trusted-keys");
  // An argument takes the place of the system folder and still comes first.
  EXPECT_EQ(trusted_key_folders("/tmp/system").front(), "/tmp/system");
}

struct FolderCase {
  const char* name;
  // An empty lambda is a different case from nullptr: the folder is then created and left with
  // nothing in it.
  std::function<void(const std::string& folder)> fill;  // nothing: the folder does not exist
  std::vector<MinisignKeyId> keys;
  std::vector<Reason> problems;
  // True in every row that has a key or a problem, false only where there is neither. Folders
  // without key files therefore ask for no signatures.
  bool required;
};

TEST(TrustedKeys, WhatEachFolderMakesOfTheCheck) {
  const FolderCase cases[] = {
      {"no folder", nullptr, {}, {}, false},
      {"an empty folder", [](const std::string&) {}, {}, {}, false},
      {"one key",
       [](const std::string& f) { write_text(f + "/release.pub", FIRST_KEY); },
       {FIRST_ID}, {}, true},
      {"keys in name order, other files ignored",
       [](const std::string& f) {
         // Written before a.pub and holding the other key, so the expected ids, SECOND_ID first,
         // come out only if files are taken by name and not by when they were made.
         write_text(f + "/b.pub", FIRST_KEY);
         write_text(f + "/a.pub", SECOND_KEY);
         write_text(f + "/README", "put keys here");
         write_text(f + "/b.pub~", "an editor's copy");
         // Its text is not a key, so if this name counted as a key file the row would show a
         // malformed problem; the empty problem list proves it is passed over.
         write_text(f + "/.pub", "no name");
         // A link to a usable key counts as a key file of its own, and repeats are not merged: a,
         // b, link gives SECOND_ID, FIRST_ID, SECOND_ID.
         std::filesystem::create_symlink(f + "/a.pub", f + "/link.pub");
       },
       {SECOND_ID, FIRST_ID, SECOND_ID}, {}, true},
      {"a malformed key beside a good one is skipped",
       [](const std::string& f) {
         write_text(f + "/good.pub", FIRST_KEY);
         write_text(f + "/bad.pub", "untrusted comment: x\nnot a key\n");
       },
       {FIRST_ID}, {Reason::malformed}, true},
      // Fail closed: a key put in place that cannot be used still means
      // signatures are wanted.
      {"only a malformed key",
       [](const std::string& f) { write_text(f + "/bad.pub", ""); },
       {}, {Reason::malformed}, true},
      {"a key file too large to be one",
       [](const std::string& f) { write_text(f + "/big.pub", FIRST_KEY + std::string(5000, '\n')); },
       {}, {Reason::cannot_read}, true},
      {"a folder or a pipe named like a key",
       [](const std::string& f) {
         // Both entries end in .pub, so each must be reported rather than ignored. They give the
         // same reason, so the row does not depend on which comes first.
         std::filesystem::create_directory(f + "/folder.pub");
         ::mkfifo((f + "/pipe.pub").c_str(), 0600);  // nobody writes to it: must not hang
       },
       {}, {Reason::cannot_read, Reason::cannot_read}, true},
      {"a dangling link", [](const std::string& f) { std::filesystem::create_symlink(f + "/gone", f + "/x.pub"); },
       {}, {Reason::cannot_read}, true},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.path("trusted-keys");
    // An empty std::function tests false, so for "no folder" the path is handed to the loader
    // without ever being created.
    if (c.fill) {
      std::filesystem::create_directory(folder);
      c.fill(folder);
    }
    const TrustedKeys keys = load_trusted_keys({folder});
    std::vector<MinisignKeyId> ids;
    for (const TrustedKey& k : keys.keys) ids.push_back(k.key.key_id);
    EXPECT_EQ(ids, c.keys);
    std::vector<Reason> reasons;
    for (const KeyFileProblem& p : keys.problems) reasons.push_back(p.reason);
    EXPECT_EQ(reasons, c.problems);
    EXPECT_EQ(keys.required(), c.required);
  }
}

TEST(TrustedKeys, ProblemsSayWhichFileAndWhy) {
  TempDir dir;
  write_text(dir.path("bad.pub"), FIRST_KEY + "trailing\n");
  // One byte over the limit, the smallest size that must be refused.
  write_text(dir.path("big.pub"), std::string(MINISIGN_PUBLIC_KEY_MAX_BYTES + 1, 'x'));
  const std::string not_a_folder = dir.path("bad.pub");  // a file where a folder should be

  // The first folder gives two problems, bad.pub then big.pub, and the file passed as a folder
  // gives the third. The absent folder adds none, which is why the count is 3 and not 4.
  const TrustedKeys keys = load_trusted_keys({dir.path(), not_a_folder, dir.path("absent")});
  // An ASSERT, because the lines below index the vector and would read past its end if it were
  // shorter.
  ASSERT_EQ(keys.problems.size(), 3u);
  EXPECT_EQ(keys.problems[0].path, dir.path("bad.pub"));
  EXPECT_EQ(keys.problems[0].reason, Reason::malformed);
  EXPECT_EQ(keys.problems[0].format, (MinisignFormatProblem{MinisignFormatProblem::Reason::trailing_text, 3}));
  EXPECT_EQ(keys.problems[1].path, dir.path("big.pub"));
  EXPECT_EQ(keys.problems[1].file_problem.reason, SmallFileProblem::Reason::too_large);
  // A folder that may hold keys but cannot be listed counts: the check stays on.
  EXPECT_EQ(keys.problems[2].path, not_a_folder);
  EXPECT_EQ(keys.problems[2].reason, Reason::cannot_list_folder);
  EXPECT_EQ(keys.problems[2].error_number, ENOTDIR);
  EXPECT_TRUE(keys.required());
}

// Who else could change a key, or the way to it: each such key, or folder,
// is skipped with the path at fault, and the check stays on with no key left.
// text in path, with the folders on its way made (0700, as a TempDir).
void put(const std::string& path, const std::string& text) {
  // Makes every missing folder on the way, so "/open/keys/k.pub" creates open and then keys;
  // folders already there are left alone.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  write_text(path, text);
}

TEST(TrustedKeys, AKeyAnotherUserCouldChangeIsSkippedWithWhatIsAtFault) {
  // The effective user decides whether chown may give a file away, so that is the one asked for.
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    // Fills base (0700, ours) and returns the trusted-keys folder to load.
    std::function<std::string(const std::string& base)> make;
    std::optional<Reason> problem;  // none: the key is trusted
    // Joined to the temporary folder's path for the comparison. It and why are not looked at in
    // rows without a problem.
    const char* at_fault;           // the path the problem names, below base
    UnsafePath::Why why;
    bool needs_root;
  } cases[] = {
      {"a folder and file of our own",
       [](const std::string& b) {
         put(b + "/keys/k.pub", FIRST_KEY);
         return b + "/keys";
       },
       std::nullopt, "", {}, false},
      {"a folder anyone may write",
       [](const std::string& b) {
         put(b + "/keys/k.pub", FIRST_KEY);
         std::filesystem::permissions(b + "/keys", std::filesystem::perms::all);
         return b + "/keys";
       },
       Reason::unsafe_folder, "/keys", UnsafePath::Why::writable_by_others, false},
      {"a sticky folder anyone may add keys to",
       [](const std::string& b) {
         // The sticky bit stops others from removing or renaming our files but not from adding
         // their own, so it does not excuse the keys folder itself.
         put(b + "/keys/k.pub", FIRST_KEY);
         ::chmod((b + "/keys").c_str(), 01777);
         return b + "/keys";
       },
       Reason::unsafe_folder, "/keys", UnsafePath::Why::writable_by_others, false},
      {"a folder above that anyone may write",
       [](const std::string& b) {
         // Whoever can write to open could rename keys and put another folder in its place, so the
         // problem names open although keys itself is in order.
         put(b + "/open/keys/k.pub", FIRST_KEY);
         std::filesystem::permissions(b + "/open", std::filesystem::perms::all);
         return b + "/open/keys";
       },
       Reason::unsafe_folder, "/open", UnsafePath::Why::writable_by_others, false},
      {"a sticky folder above, as /tmp",
       [](const std::string& b) {
         // Here the sticky bit is enough: others may add entries beside keys, but cannot rename or
         // remove keys, which is ours.
         put(b + "/shared/keys/k.pub", FIRST_KEY);
         ::chmod((b + "/shared").c_str(), 01777);
         return b + "/shared/keys";
       },
       std::nullopt, "", {}, false},
      {"a key file its group may write",
       [](const std::string& b) {
         put(b + "/keys/k.pub", FIRST_KEY);
         ::chmod((b + "/keys/k.pub").c_str(), 0664);
         return b + "/keys";
       },
       Reason::unsafe_file, "/keys/k.pub", UnsafePath::Why::writable_by_others, false},
      {"a link to a key in a folder anyone may write",
       [](const std::string& b) {
         // The keys folder passes, so the reason is unsafe_file, yet the path named is the folder
         // the link leads into, where the key could be swapped.
         put(b + "/open/k.pub", FIRST_KEY);
         std::filesystem::permissions(b + "/open", std::filesystem::perms::all);
         std::filesystem::create_directory(b + "/keys");
         std::filesystem::create_symlink(b + "/open/k.pub", b + "/keys/k.pub");
         return b + "/keys";
       },
       Reason::unsafe_file, "/open", UnsafePath::Why::writable_by_others, false},
      {"a link to a key of our own elsewhere",
       [](const std::string& b) {
         put(b + "/elsewhere/k.pub", FIRST_KEY);
         std::filesystem::create_directory(b + "/keys");
         std::filesystem::create_symlink(b + "/elsewhere/k.pub", b + "/keys/k.pub");
         return b + "/keys";
       },
       std::nullopt, "", {}, false},
      {"the folder a link to one anyone may write",
       [](const std::string& b) {
         put(b + "/open/k.pub", FIRST_KEY);
         std::filesystem::permissions(b + "/open", std::filesystem::perms::all);
         // Now the trusted-keys folder is itself the link, so the same open folder is reported as
         // unsafe_folder, by its real path and not by the link's.
         std::filesystem::create_symlink(b + "/open", b + "/keys");
         return b + "/keys";
       },
       Reason::unsafe_folder, "/open", UnsafePath::Why::writable_by_others, false},
      {"a key file of another user",
       [](const std::string& b) {
         put(b + "/keys/k.pub", FIRST_KEY);
         // EXPECT and not ASSERT, since a failing ASSERT returns without a value and would not
         // compile in a lambda that returns a string.
         EXPECT_EQ(::chown((b + "/keys/k.pub").c_str(), 4242, 4242), 0);
         return b + "/keys";
       },
       Reason::unsafe_file, "/keys/k.pub", UnsafePath::Why::foreign_owner, true},
      {"a folder of another user",
       [](const std::string& b) {
         put(b + "/keys/k.pub", FIRST_KEY);
         EXPECT_EQ(::chown((b + "/keys").c_str(), 4242, 4242), 0);
         return b + "/keys";
       },
       Reason::unsafe_folder, "/keys", UnsafePath::Why::foreign_owner, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Skips just this row; GTEST_SKIP would end the whole test and lose the rows that need no
    // root.
    if (c.needs_root && !root) continue;  // only root can give a file away
    TempDir dir;
    const std::string folder = c.make(dir.path());
    const TrustedKeys keys = load_trusted_keys({folder});
    if (!c.problem) {
      // The streamed text is evaluated only when the check fails, that is when there is a problem
      // to index.
      EXPECT_TRUE(keys.problems.empty()) << keys.problems[0].unsafe.path;
      ASSERT_EQ(keys.keys.size(), 1u);
      EXPECT_EQ(keys.keys[0].key.key_id, FIRST_ID);
      continue;
    }
    EXPECT_TRUE(keys.keys.empty());
    ASSERT_EQ(keys.problems.size(), 1u);
    EXPECT_EQ(keys.problems[0].reason, *c.problem);
    EXPECT_EQ(keys.problems[0].unsafe.path, dir.path() + c.at_fault);
    EXPECT_EQ(keys.problems[0].unsafe.why, c.why);
    EXPECT_TRUE(keys.required()) << "with no key left, every image is refused";
  }
}

TEST(TrustedKeys, BothFoldersAddTheirKeysSystemFirst) {
  TempDir system, user;
  // By file name alone mine.pub would come before site.pub, so finding SECOND_ID first shows that
  // the order of the folders decides before the order of names within them.
  write_text(system.path("site.pub"), SECOND_KEY);
  write_text(user.path("mine.pub"), FIRST_KEY);
  const TrustedKeys keys = load_trusted_keys({system.path(), user.path()});
  ASSERT_EQ(keys.keys.size(), 2u);
  EXPECT_EQ(keys.keys[0].key.key_id, SECOND_ID);
  EXPECT_EQ(keys.keys[0].path, system.path("site.pub"));
  EXPECT_EQ(keys.keys[1].key.key_id, FIRST_ID);
  EXPECT_EQ(keys.folders, (std::vector<std::string>{system.path(), user.path()}));
}

}  // namespace
