#pragma once
// Debian's minisign, run by tests to make real keys and signatures at test
// time: the signatures the tool must accept are the ones people make. Every
// file lives in the tool's own temporary folder, and HOME points there for
// each run, so no key of the machine is used or touched.
//
//   if (!MinisignTool::installed()) GTEST_SKIP() << MinisignTool::MISSING;
//   MinisignTool minisign;
//   const MinisignTool::Key key = *minisign.make_key("release");
//   minisign.sign(key, image);                       // image + ".minisig"
//   minisign.sign(key, image, {.legacy = true, .trusted_comment = "v2"});

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace test_support {

class MinisignTool {
 public:
  static constexpr const char* MISSING = "minisign is not installed (scripts/setup installs it)";
  static bool installed();

  struct Key {
    std::string public_key;  // the .pub file
    std::string secret_key;  // without a password
    std::string id;          // as minisign wrote it into the .pub file's comment
  };
  // A new key pair; nothing when minisign failed (error() says why).
  std::optional<Key> make_key(const std::string& name);

  struct SignOptions {
    bool legacy = false;          // the older form, over the file itself
    std::string trusted_comment;  // empty: minisign's own
    std::string signature;        // empty: file + ".minisig"
  };
  bool sign(const Key& key, const std::string& file, const SignOptions& options);
  bool sign(const Key& key, const std::string& file) { return sign(key, file, SignOptions{}); }
  // Whether `minisign -V` accepts the signature of file with key.
  bool verifies(const Key& key, const std::string& file, const std::string& signature);

  const std::string& error() const { return error_; }
  const std::string& folder() const { return dir_.path(); }

 private:
  // Its exit code; standard output and error go to error_ on failure.
  int run(std::vector<std::string> args);
  TempDir dir_{"ketra-minisign"};
  std::string error_;
};

}  // namespace test_support
