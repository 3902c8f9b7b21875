#pragma once
// Whether a trusted key can be trusted for where it lies, judged as ssh judges
// authorized_keys: another user who can write the key file, or replace it or
// a folder it is reached through, could trust an image of their own. So the
// file and every folder on its way, followed through links and taken as
// written alike, must be owned by root or by the user running the program,
// and writable by nobody else. A folder above the trusted-keys folder may be
// writable by all when it has the sticky bit (as /tmp): there nobody can
// rename or remove what is not theirs.

#include <sys/types.h>

#include <optional>
#include <string>

struct UnsafePath {
  enum class Why {
    foreign_owner,        // owned by a user who is neither root nor us
    writable_by_others,   // group or others may write it
    cannot_resolve,       // its real path could not be had (error_number)
  };
  std::string path;  // the file or folder at fault
  Why why = Why::writable_by_others;
  uid_t owner = 0;
  mode_t mode = 0;
  int error_number = 0;
};

// Of a trusted-keys folder: the folder itself (which nobody else may add to,
// sticky or not) and every folder above it.
std::optional<UnsafePath> unsafe_key_folder(const std::string& folder);

// Of a key file in a folder already found safe: the file itself, and when it
// is a link, its target and every folder above that.
std::optional<UnsafePath> unsafe_key_file(const std::string& path);
