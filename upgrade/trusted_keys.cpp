/*
 * Collects public keys from a list of folders and records what can't be used as a problem instead
 * of stopping. For each folder the .pub names are listed first, then the folder is judged, then
 * each file is judged, read and parsed, a failure ending the work on that file alone. Keys and
 * problems gather in one TrustedKeys passed along, so later folders still load after an earlier
 * one fails.
 */
#include "upgrade/trusted_keys.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <variant>

namespace {

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home);
  // No HOME, as under some service managers: the account's own.
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r puts the strings of entry into this buffer, so the folder is copied out before it
  // goes. The call also returns 0 when the account has no entry, which only found tells.
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

bool is_key_file_name(const std::string& name) {
  constexpr std::string_view SUFFIX = ".pub";
  // The strict comparison leaves out a file named just ".pub".
  return name.size() > SUFFIX.size() && name.ends_with(SUFFIX);
}

// The *.pub names in folder, sorted; nothing when it does not exist.
std::vector<std::string> key_file_names(const std::string& folder, TrustedKeys& keys) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno != ENOENT) {
      KeyFileProblem p;
      p.path = folder;
      p.reason = KeyFileProblem::Reason::cannot_list_folder;
      p.error_number = errno;
      keys.problems.push_back(p);
    }
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (is_key_file_name(name)) names.push_back(std::move(name));
  }
  ::closedir(dir);
  // readdir promises no order; sorting keeps keys and problems in the same order from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

void load_key_file(const std::string& path, TrustedKeys& keys) {
  KeyFileProblem p;
  p.path = path;
  if (const std::optional<UnsafePath> unsafe = unsafe_key_file(path)) {
    p.reason = KeyFileProblem::Reason::unsafe_file;
    p.unsafe = *unsafe;
    keys.problems.push_back(p);
    return;
  }
  SmallFileRead read = read_small_file(path, MINISIGN_PUBLIC_KEY_MAX_BYTES);
  if (const SmallFileProblem* problem = std::get_if<SmallFileProblem>(&read)) {
    p.reason = KeyFileProblem::Reason::cannot_read;
    p.file_problem = *problem;
    keys.problems.push_back(p);
    return;
  }
  MinisignPublicKeyParse parsed = parse_minisign_public_key(std::get<std::string>(read));
  if (const MinisignFormatProblem* format = std::get_if<MinisignFormatProblem>(&parsed)) {
    p.reason = KeyFileProblem::Reason::malformed;
    p.format = *format;
    keys.problems.push_back(p);
    return;
  }
  keys.keys.push_back({std::get<MinisignPublicKey>(parsed), path});
}

}  // namespace

std::vector<std::string> trusted_key_folders(const std::string& system_folder) {
  std::vector<std::string> folders = {system_folder};
  // As the XDG base directory rules have it: a relative path is ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An empty value fails this test too, its first character being the NUL.
  if (config != nullptr && config[0] == '/') {
    folders.push_back(std::string(config) + "/ketra/trusted-keys");
  } else if (const std::optional<std::string> home = home_folder()) {
    folders.push_back(*home + "/.config/ketra/trusted-keys");
  }
  return folders;
}

TrustedKeys load_trusted_keys(const std::vector<std::string>& folders) {
  TrustedKeys keys;
  keys.folders = folders;
  for (const std::string& folder : folders) {
    const std::vector<std::string> names = key_file_names(folder, keys);
    // A folder without key files isn't judged, so its permissions alone don't make signatures
    // required. A failed listing also ends here, its problem already noted.
    if (names.empty()) continue;
    // Must come before the files are loaded: unsafe_key_file judges a plain file without looking
    // at its folder.
    if (const std::optional<UnsafePath> unsafe = unsafe_key_folder(folder)) {
      KeyFileProblem p;
      p.path = folder;
      p.reason = KeyFileProblem::Reason::unsafe_folder;
      p.unsafe = *unsafe;
      keys.problems.push_back(p);
      continue;
    }
    for (const std::string& name : names) load_key_file(folder + "/" + name, keys);
  }
  return keys;
}
