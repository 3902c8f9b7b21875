// `ketra check` and `ketra upgrade` with trusted keys, run as the real binary
// with keys and signatures that Debian's minisign makes at test time. Each run
// gets HOME and XDG_CONFIG_HOME of the test's own, so the user's folder of
// trusted keys is one the test fills; the system's folder is the machine's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/ketra_fixture.h"
#include "tests/support/minisign_tool.h"
#include "tests/support/test_network.h"
#include "tests/support/text_file.h"
#include "upgrade/trusted_keys.h"

namespace {

using cli_test::KetraRun;
using cli_test::LoopbackSim;
using test_support::MinisignTool;
using test_support::read_text;
using test_support::write_text;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Pads the id on the left with zeros to the 16 digits ketra prints: a 14-digit id gains two. The
// id may have at most 16 characters, since the subtraction is unsigned and would wrap for a longer
// one.
std::string hex16(const std::string& id) { return std::string(16 - id.size(), '0') + id; }

// Each test gets a fresh object of this class, hence its own key pairs, image folder and home. No
// key is trusted until the test calls trust() or writes into the folder itself, so a test that
// does neither shows what ketra does without keys.
class KetraSignature : public ::testing::Test {
 protected:
  // GTEST_SKIP and a failed ASSERT both return from here, and googletest then leaves the test body
  // out, so the tests may rely on both keys being there.
  void SetUp() override {
    if (!MinisignTool::installed()) GTEST_SKIP() << MinisignTool::MISSING;
    // A key trusted by the whole machine would make every image here need
    // its signature.
    std::error_code none;
    // is_empty returns false both for a folder with files and for one it cannot look into, such as
    // an absent one. Only the error code tells them apart: without the second condition, a machine
    // that has no such folder would skip every test here.
    if (!std::filesystem::is_empty(SYSTEM_TRUSTED_KEYS_FOLDER, none) && !none) {
      GTEST_SKIP() << SYSTEM_TRUSTED_KEYS_FOLDER << " holds files; these tests need it empty or absent";
    }
    auto made = minisign.make_key("release");
    auto other_made = minisign.make_key("other");
    ASSERT_TRUE(made && other_made) << minisign.error();
    release = *made;
    other = *other_made;
  }

  // Copies only the public half, under its own file name. It can be called once per key in a test,
  // as copy_file throws when the target exists; a folder that is already there is fine.
  void trust(const MinisignTool::Key& key) {
    std::filesystem::create_directories(trusted);
    std::filesystem::copy_file(key.public_key, trusted + "/" + std::filesystem::path(key.public_key).filename().string());
  }

  // Puts env and its two settings before the binary, so {"check", path} becomes env HOME=...
  // XDG_CONFIG_HOME=... ketra check path. The settings reach the child alone and the test's own
  // environment stays as it is.
  KetraRun run(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path("config"),
                               cli_test::ketra_path()});
    test_support::ChildProcess ketra(args);
    KetraRun r;
    // A run that gives no exit code within 60 seconds leaves exit_code at the value KetraRun
    // starts with.
    if (const std::optional<int> code = ketra.wait(std::chrono::seconds(60))) r.exit_code = *code;
    r.out = ketra.out();
    r.err = ketra.err();
    return r;
  }

  std::string image(const std::string& name, std::size_t len = 100000) {
    return test_support::write_image(dir.path(name), test_support::pattern(len));
  }

  // The signature lands beside the image as path + ".minisig", the name the tests copy, cut short
  // or overwrite. A failure is recorded with EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  std::string signed_image(const std::string& name, const MinisignTool::Key& key, const std::string& comment) {
    const std::string path = image(name);
    MinisignTool::SignOptions options;
    options.trusted_comment = comment;
    EXPECT_TRUE(minisign.sign(key, path, options)) << minisign.error();
    return path;
  }

  MinisignTool minisign;
  MinisignTool::Key release, other;
  cli_test::TempDir dir, home;
  // Members are initialised in the order they are declared, so home has to stay above this line.
  // This is only the path: the folder does not exist until a test creates it.
  const std::string trusted = home.path("config") + "/ketra/trusted-keys";
};

TEST_F(KetraSignature, WithoutATrustedKeyTheCheckSaysTheImageIsNotSignatureChecked) {
  const std::string unsigned_image = image("fw.img");
  const KetraRun text = run({"check", unsigned_image});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_TRUE(contains(text.out, "signature     not checked (no trusted key)\n")) << text.out;
  EXPECT_EQ(text.err, "");

  const KetraRun json = run({"check", unsigned_image, "--json"});
  // Compares the whole object, so a key_id or a reason beside the state would fail too.
  EXPECT_EQ(nlohmann::json::parse(json.out)["signature"], nlohmann::json({{"state", "not_checked"}}));
}

TEST_F(KetraSignature, ASignedImageShowsWhoSignedIt) {
  trust(release);
  // The comment is the signer's to write: escape sequences and a bell must
  // reach the terminal as '?', minisign's tab as a space.
  const std::string image = signed_image("fw.img", release, "release 2.1\x1b]0;pwned\x07\tby QA");
  const KetraRun text = run({"check", image});
  EXPECT_EQ(text.exit_code, 0) << text.out << text.err;
  EXPECT_TRUE(contains(text.out, "result        CRC-32 matches\nsignature     verified: key " + hex16(release.id) +
                                     ", trusted comment \"release 2.1?]0;pwned? by QA\"\n"))
      << text.out;
  EXPECT_FALSE(contains(text.out, "\x1b")) << text.out;
  EXPECT_EQ(text.err, "");

  const KetraRun json = run({"check", image, "--json"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(nlohmann::json::parse(json.out)["signature"],
            nlohmann::json({{"state", "verified"},
                            {"key_id", hex16(release.id)},
                            {"trusted_comment", "release 2.1?]0;pwned? by QA"}}));
}

TEST_F(KetraSignature, ARefusedSignatureFailsTheCheckWithItsReason) {
  trust(release);
  const std::string good = signed_image("good.img", release, "good");
  const std::string stranger = signed_image("stranger.img", other, "not ours");
  // 2000 bytes against the 100000 of good.img, so the signature copied next is a sound one by a
  // trusted key, but over other content. That is why this case still expects a key id.
  const std::string swapped = image("swapped.img", 2000);
  std::filesystem::copy_file(good + ".minisig", swapped + ".minisig");
  const std::string unsigned_image = image("unsigned.img");
  const std::string corrupt = signed_image("corrupt.img", release, "x");
  write_text(corrupt + ".minisig", read_text(corrupt + ".minisig").substr(0, 60));
  const std::string empty = signed_image("empty.img", release, "x");
  write_text(empty + ".minisig", "");

  const struct {
    std::string image;
    const char* reason;
    // Empty where no key id could be read from a signature; the JSON must then hold null.
    std::optional<std::string> key_id;
    std::string says;  // on standard error
  } cases[] = {
      {stranger, "untrusted_key", hex16(other.id), "it is signed by key " + hex16(other.id) + ", which is not trusted"},
      {swapped, "file_mismatch", hex16(release.id), "does not match the file"},
      {unsigned_image, "no_signature_file", std::nullopt, "it has no signature file (" + unsigned_image + ".minisig)"},
      {corrupt, "signature_malformed", std::nullopt, "is malformed: line 2 is not base64"},
      {empty, "signature_malformed", std::nullopt, "is malformed: it is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const KetraRun text = run({"check", c.image});
    EXPECT_EQ(text.exit_code, 1) << text.out << text.err;
    // The CRC line comes out the same for a refused image: the file is intact, and the signature
    // alone turns the exit code to 1.
    EXPECT_TRUE(contains(text.out, "result        CRC-32 matches\nsignature     refused: ")) << text.out;
    EXPECT_TRUE(contains(text.err, "ketra check: the image '" + c.image + "' is refused: ")) << text.err;
    EXPECT_TRUE(contains(text.err, c.says)) << text.err;

    const KetraRun json = run({"check", c.image, "--json"});
    EXPECT_EQ(json.exit_code, 1);
    const nlohmann::json signature = nlohmann::json::parse(json.out)["signature"];
    EXPECT_EQ(signature["state"], "refused");
    EXPECT_EQ(signature["reason"], c.reason);
    EXPECT_EQ(signature["key_id"], c.key_id ? nlohmann::json(*c.key_id) : nlohmann::json(nullptr));
  }
}

TEST_F(KetraSignature, KeyFilesThatCannotBeUsedAreReportedAndNeverLetAnImageThrough) {
  std::filesystem::create_directories(trusted);
  write_text(trusted + "/broken.pub", "untrusted comment: half a key\nRWSJUGbC3kUQ\n");
  const std::string image = signed_image("fw.img", release, "good");

  // Only a broken key: no image can be vouched for, so none is accepted.
  const KetraRun alone = run({"check", image});
  // 2, not the 1 of a refused signature, and not the 0 of a home without keys: a key file that
  // cannot be used does not count as having none.
  EXPECT_EQ(alone.exit_code, 2) << alone.out << alone.err;
  EXPECT_TRUE(contains(alone.err, "ketra check: ignored the trusted key file '" + trusted +
                                      "/broken.pub': line 2 is base64 of the wrong length\n"))
      << alone.err;
  EXPECT_TRUE(contains(alone.err, "no trusted key file could be used")) << alone.err;

  // Beside a good key it is reported and skipped.
  trust(release);
  const KetraRun beside = run({"check", image});
  EXPECT_EQ(beside.exit_code, 0) << beside.out << beside.err;
  EXPECT_TRUE(contains(beside.out, "signature     verified: key " + hex16(release.id))) << beside.out;
  EXPECT_TRUE(contains(beside.err, "ignored the trusted key file")) << beside.err;
}

// Another local user drops a key of their own into a trusted folder anyone
// may write, and signs an image with it: the key is refused with its reason,
// and so, with no key left, is every image.
TEST_F(KetraSignature, AKeyInAFolderAnyoneMayWriteIsRefusedAndTheCheckFailsClosed) {
  trust(other);
  // Done after trust(), which needs only the owner's rights. Key and signature match, so the
  // folder's mode is the one thing left to refuse.
  std::filesystem::permissions(trusted, std::filesystem::perms::all);
  const std::string image = signed_image("fw.img", other, "planted");
  const KetraRun check = run({"check", image});
  EXPECT_EQ(check.exit_code, 2) << check.out << check.err;
  EXPECT_FALSE(contains(check.out, "verified")) << check.out;
  EXPECT_TRUE(contains(check.err, "ketra check: ignored the trusted key folder '" + trusted + "': '" + trusted +
                                      "' can be written by other users (owner uid " + std::to_string(::getuid()) +
                                      ", mode 0777)"))
      << check.err;
  EXPECT_TRUE(contains(check.err, "no trusted key file could be used")) << check.err;
}

TEST_F(KetraSignature, UpgradeSendsNothingWhenTheImageIsRefusedAndSaysWhoSignedWhatItSends) {
  const test_support::TestAddress device_ip;
  LoopbackSim device(device_ip, {"--burn-ms", "50"});
  ASSERT_TRUE(device.ready());
  trust(release);
  const std::string stranger = signed_image("stranger.img", other, "not ours");
  const std::string swapped = image("swapped.img", 3000);
  // source.img exists only to lend its signature; 5000 bytes against 3000 keep the two contents
  // apart.
  minisign.sign(release, image("source.img", 5000));
  std::filesystem::copy_file(dir.path("source.img.minisig"), swapped + ".minisig");
  const std::string unsigned_image = image("unsigned.img");
  const std::string corrupt = signed_image("corrupt.img", release, "x");
  write_text(corrupt + ".minisig", "untrusted comment: x\n\x01\x02\x03\n");

  for (const std::string& refused : {stranger, swapped, unsigned_image, corrupt}) {
    SCOPED_TRACE(refused);
    const KetraRun r = run({"upgrade", refused, "--ip", device_ip});
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "ketra upgrade: the image '" + refused + "' is refused: ")) << r.err;
    EXPECT_TRUE(contains(r.err, "; nothing was sent\n")) << r.err;
  }
  // Has to come before the good image is sent, since that run does connect. One look at the log
  // covers all four refusals.
  EXPECT_FALSE(contains(device.log(), "connection from")) << device.log();

  // And the signed image goes out, saying who signed it.
  const std::string good = signed_image("good.img", release, "good");
  const KetraRun r = run({"upgrade", good, "--ip", device_ip});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "ketra upgrade: signature verified: key " + hex16(release.id))) << r.err;
  // The device writes its log in its own process, so the test waits for the line. 100000 is the
  // default length of image(), which shows that the whole file arrived.
  EXPECT_TRUE(device.wait_for_log("body received 100000 bytes crc ok")) << device.log();
}

}  // namespace
