/*
 * Works out the journal's path from the environment, with the user database as a fallback for the
 * home folder, and makes the folders above a given path. The path rules sit in a function that
 * takes its inputs as arguments, while the environment is read in one place. Choosing a path
 * creates nothing on disk.
 */
#include "site/journal_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace site {
namespace {

constexpr const char* JOURNAL_IN_STATE = "/ketra/history.jsonl";

bool absolute(const char* folder) { return folder && folder[0] == '/'; }

}  // namespace

std::string journal_path_for(const char* xdg_state_home, const char* home) {
  if (absolute(xdg_state_home)) return std::string(xdg_state_home) + JOURNAL_IN_STATE;
  if (absolute(home)) return std::string(home) + "/.local/state" + JOURNAL_IN_STATE;
  return {};
}

std::string default_journal_path() {
  // Taken as it stands, so a relative path here counts from the working folder.
  if (const char* chosen = std::getenv("KETRA_HISTORY"); chosen && *chosen) return chosen;
  const char* home = std::getenv("HOME");
  std::string from_database;
  if (!absolute(home)) {
    // sysconf gives -1 when there is no fixed limit, hence the fallback size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
      // pw_dir points into buffer, which ends with this block; the copy keeps home valid for the
      // call below.
      from_database = found->pw_dir ? found->pw_dir : "";
      home = from_database.c_str();
    }
  }
  return journal_path_for(std::getenv("XDG_STATE_HOME"), home);
}

int make_journal_folders(const std::string& path) {
  const std::size_t last = path.rfind('/');
  // No folder to make for "h.jsonl" or "/h.jsonl".
  if (last == std::string::npos || last == 0) return 0;
  // From the top down: the first folder that is missing and all below it.
  for (std::size_t at = path.find('/', 1); at != std::string::npos && at <= last; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    // For "/a/b/h.jsonl" this makes "/a", then "/a/b"; a folder that already exists keeps its
    // mode.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return errno;
  }
  // EEXIST also for a file in the way: say so as the open would.
  struct stat info{};
  const std::string parent = path.substr(0, last);
  if (::stat(parent.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

}  // namespace site
