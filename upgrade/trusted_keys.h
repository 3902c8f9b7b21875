#pragma once
// The public keys whose signatures make an image acceptable: minisign public
// key files (*.pub) in the system's folder and in the user's. With none, images
// go out unsigned as before; with any, an image must be signed by one of them.
//
//   const TrustedKeys keys = load_trusted_keys();   // the two folders
//   if (keys.required()) ...                         // signatures are needed

#include <optional>
#include <string>
#include <vector>

#include "upgrade/key_path_safety.h"
#include "upgrade/minisign_format.h"
#include "upgrade/small_file.h"

// Fixed when the tool is built and never taken from the environment: whoever
// can set a program's environment must not be able to switch the check off by
// pointing it at an empty folder. The environment may only add trust (the
// user's own folder below), never take away the system's.
inline constexpr const char* SYSTEM_TRUSTED_KEYS_FOLDER = "/etc/ketra/trusted-keys";

// A key file, or a folder, that could not be used.
struct KeyFileProblem {
  enum class Reason {
    cannot_list_folder,  // the folder exists but cannot be read (error_number)
    cannot_read,         // the file: file_problem says why
    malformed,           // the file: format says what is wrong
    unsafe_folder,       // the folder, or one above it, is not safe: unsafe says which and why
    unsafe_file,         // the file, or where its link leads, is not safe: unsafe says which and why
  };
  std::string path;
  Reason reason = Reason::cannot_read;
  int error_number = 0;
  SmallFileProblem file_problem;
  MinisignFormatProblem format;
  UnsafePath unsafe;
};

struct TrustedKey {
  MinisignPublicKey key;
  std::string path;  // the file it came from
};

struct TrustedKeys {
  std::vector<std::string> folders;      // looked in, in this order
  std::vector<TrustedKey> keys;          // in folder order, then by file name
  std::vector<KeyFileProblem> problems;  // skipped, each with its reason

  // Whether an image needs a signature: once anyone put a key file in a
  // trusted folder, even one that cannot be used. A key file that cannot be
  // read must not turn the check off: with no usable key left, every image is
  // refused rather than every image accepted.
  bool required() const { return !keys.empty() || !problems.empty(); }
};

// The system folder, then the user's: $XDG_CONFIG_HOME/ketra/trusted-keys, or
// ~/.config/ketra/trusted-keys when that is unset or not an absolute path.
// Tests name another system folder; the program never does.
std::vector<std::string> trusted_key_folders(const std::string& system_folder = SYSTEM_TRUSTED_KEYS_FOLDER);

// Every *.pub file in the folders (not in folders below them). A folder that
// does not exist adds nothing; one that exists but cannot be listed is a
// problem, since it may hold keys. So is a folder or a file that another user
// could change (key_path_safety.h): it is skipped, and with no key left every
// image is refused. Reads only small files; starts no thread.
TrustedKeys load_trusted_keys(const std::vector<std::string>& folders = trusted_key_folders());
