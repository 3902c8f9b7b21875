/*
 * Drives the minisign command as a child process: make_key, sign and verifies each build an
 * argument list for run, and exit code 0 means success. A failed run leaves its message in error_,
 * which a later success does not clear.
 */
#include "tests/support/minisign_tool.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"

namespace test_support {

bool MinisignTool::installed() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // Empty PATH entries are skipped, so an empty PATH gives false, while an unset one falls back
    // to two usual folders.
    if (!folder.empty() && ::access((folder + "/minisign").c_str(), X_OK) == 0) return true;
  }
  return false;
}

int MinisignTool::run(std::vector<std::string> args) {
  // env sets both variables for the child alone; the test process keeps its own environment.
  args.insert(args.begin(), {"env", "HOME=" + dir_.path(), "XDG_CONFIG_HOME=" + dir_.path() + "/config", "minisign"});
  ChildProcess minisign(args, ChildProcess::Streams::merged);
  // When wait yields no exit code the result is -1, which callers treat like any other failure.
  const int code = minisign.wait(std::chrono::seconds(60)).value_or(-1);
  if (code != 0) error_ = "minisign exited with " + std::to_string(code) + ": " + minisign.out();
  return code;
}

std::optional<MinisignTool::Key> MinisignTool::make_key(const std::string& name) {
  Key key{dir_.path(name + ".pub"), dir_.path(name + ".key"), ""};
  if (run({"-G", "-W", "-p", key.public_key, "-s", key.secret_key}) != 0) return std::nullopt;
  // "untrusted comment: minisign public key 6D1045DEC2665089"
  std::ifstream pub(key.public_key);
  std::string comment;
  std::getline(pub, comment);
  // The id is whatever follows the last space, 6D1045DEC2665089 in the example above. An
  // unreadable or empty file leaves comment empty and takes the error path.
  const std::string::size_type at = comment.rfind(' ');
  if (at == std::string::npos) {
    error_ = "no key id in '" + comment + "'";
    return std::nullopt;
  }
  key.id = comment.substr(at + 1);
  return key;
}

bool MinisignTool::sign(const Key& key, const std::string& file, const SignOptions& options) {
  std::vector<std::string> args = {"-S", "-s", key.secret_key, "-m", file};
  if (options.legacy) args.push_back("-l");
  if (!options.trusted_comment.empty()) args.insert(args.end(), {"-t", options.trusted_comment});
  if (!options.signature.empty()) args.insert(args.end(), {"-x", options.signature});
  return run(args) == 0;
}

// A refused signature is a non-zero exit too, so error_ is set even where the test expects the
// refusal.
bool MinisignTool::verifies(const Key& key, const std::string& file, const std::string& signature) {
  return run({"-V", "-q", "-p", key.public_key, "-m", file, "-x", signature}) == 0;
}

}  // namespace test_support
