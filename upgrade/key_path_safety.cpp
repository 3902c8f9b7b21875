#include "upgrade/key_path_safety.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// How a folder on the way may be shared: the one that holds the keys, or one
// above it, which may be a sticky place such as /tmp.
enum class Place { holds_keys, above };

std::optional<UnsafePath> unsafe(const std::string& path, UnsafePath::Why why, const struct stat& info) {
  return UnsafePath{path, why, info.st_uid, static_cast<mode_t>(info.st_mode & 07777), 0};
}

std::optional<UnsafePath> judge(const std::string& path, Place place) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    // A file that is gone is the reader's to report.
    if (errno == ENOENT) return std::nullopt;
    return UnsafePath{path, UnsafePath::Why::cannot_resolve, 0, 0, errno};
  }
  if (info.st_uid != 0 && info.st_uid != ::getuid()) return unsafe(path, UnsafePath::Why::foreign_owner, info);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return std::nullopt;
  const bool sticky_folder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
  if (place == Place::above && sticky_folder) return std::nullopt;
  return unsafe(path, UnsafePath::Why::writable_by_others, info);
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Every folder above path, as written, up to the root (or to "." for a
// relative path); each is stat()ed, so a link among them is judged by what
// it leads to while the folder holding the link is judged as the next one.
std::optional<UnsafePath> judge_folders_above(std::string path) {
  for (;;) {
    const std::string parent = parent_of(path);
    if (parent == path) return std::nullopt;
    if (auto problem = judge(parent, Place::above)) return problem;
    if (parent == "/" || parent == ".") return std::nullopt;
    path = parent;
  }
}

std::optional<std::string> real_path(const std::string& path, UnsafePath& failure) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    failure = UnsafePath{path, UnsafePath::Why::cannot_resolve, 0, 0, errno};
    return std::nullopt;
  }
  return std::string(resolved);
}

// path as it resolves, itself as place has it and every folder above; then,
// when links led elsewhere, every folder above path as written, among them
// the one holding the link.
std::optional<UnsafePath> judge_chain(const std::string& path, Place place) {
  UnsafePath failure;
  const std::optional<std::string> real = real_path(path, failure);
  if (!real) return failure.error_number == ENOENT ? std::nullopt : std::optional<UnsafePath>(failure);
  if (auto problem = judge(*real, place)) return problem;
  if (auto problem = judge_folders_above(*real)) return problem;
  if (*real == path) return std::nullopt;
  return judge_folders_above(path);
}

}  // namespace

std::optional<UnsafePath> unsafe_key_folder(const std::string& folder) {
  return judge_chain(folder, Place::holds_keys);
}

std::optional<UnsafePath> unsafe_key_file(const std::string& path) {
  // The folder that holds it was judged already; a link may lead elsewhere.
  struct stat link{};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return judge_chain(path, Place::holds_keys);
  return judge(path, Place::holds_keys);
}
