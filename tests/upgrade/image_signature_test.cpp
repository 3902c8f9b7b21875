// The signature check against keys and signatures that Debian's minisign makes
// at test time: what minisign -V accepts is accepted, what it refuses is
// refused, each refusal with its reason, by whichever way the image was read.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/image_file.h"
#include "tests/support/minisign_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"
#include "upgrade/image_signature.h"

namespace {

using test_support::image_bytes;
using test_support::MinisignTool;
using test_support::pattern;
using test_support::read_text;
using test_support::TempDir;
using test_support::write_text;
using Reason = SignatureRefused::Reason;

MinisignKeyId id_of(const MinisignTool::Key& key) { return std::stoull(key.id, nullptr, 16); }

// The verdict as a short text, so that a table can say what it expects and a
// failure shows what came instead.
std::string summary(const SignatureVerdict& verdict) {
  if (std::holds_alternative<SignatureNotChecked>(verdict)) return "not checked";
  char id[24];
  if (const auto* v = std::get_if<SignatureVerified>(&verdict)) {
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(v->key_id));
    return std::string("verified ") + id + " '" + v->trusted_comment + "'";
  }
  const SignatureRefused& r = std::get<SignatureRefused>(verdict);
  const char* names[] = {"no_usable_key", "no_signature_file", "signature_unreadable", "signature_malformed",
                         "untrusted_key", "file_mismatch", "comment_mismatch"};
  std::string text = std::string("refused ") + names[static_cast<int>(r.reason)];
  if (r.key_id) {
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(*r.key_id));
    text += std::string(" ") + id;
  }
  return text;
}

std::string hex16(const std::string& id) { return std::string(16 - id.size(), '0') + id; }

MinisignTool::SignOptions signed_as(bool legacy, std::string comment, std::string signature = "") {
  MinisignTool::SignOptions options;
  options.legacy = legacy;
  options.trusted_comment = std::move(comment);
  options.signature = std::move(signature);
  return options;
}

// Public: the table's cases build their files through it.
class ImageSignature : public ::testing::Test {
 public:
  void SetUp() override {
    if (!MinisignTool::installed()) GTEST_SKIP() << MinisignTool::MISSING;
    auto made = minisign.make_key("release");
    auto other_made = minisign.make_key("other");
    ASSERT_TRUE(made && other_made) << minisign.error();
    release = *made;
    other = *other_made;
    std::filesystem::create_directory(trusted);
    std::filesystem::copy_file(release.public_key, trusted + "/release.pub");
  }

  // An image of more than one piece of the read, so the hash spans pieces.
  std::string new_image(const std::string& name, std::uint8_t seed = 1) {
    return dir.file(name, image_bytes(pattern(600000, seed)));
  }

  // The verdict three ways: read whole with the hash asked for, checked through
  // a small buffer (not for the older form, which needs the whole file), and
  // read without the hash. They must agree; the first is returned.
  std::string verdict_of(const std::string& image, const TrustedKeys& keys) {
    const SignatureCheck check(image, keys);
    const ImageLoad load = read_image(image.c_str(), {}, check.digests());
    EXPECT_TRUE(std::holds_alternative<Image>(load));
    if (!std::holds_alternative<Image>(load)) return "image refused";
    const std::string whole = summary(check.verdict(std::get<Image>(load)));
    if (!check.needs_file_bytes()) {
      const ImageCheck checked = check_image_file(image.c_str(), {}, check.digests());
      EXPECT_TRUE(std::holds_alternative<CheckedImage>(checked));
      if (const auto* c = std::get_if<CheckedImage>(&checked)) {
        EXPECT_EQ(summary(check.verdict(c->digests, {})), whole) << "checked through a small buffer";
      }
    }
    const ImageLoad plain = read_image(image.c_str());
    EXPECT_EQ(summary(check_image_signature(image, std::get<Image>(plain), keys)), whole) << "without the hash";
    return whole;
  }

  TrustedKeys trusted_keys() const { return load_trusted_keys({trusted}); }

  MinisignTool minisign;
  MinisignTool::Key release, other;
  TempDir dir;
  const std::string trusted = dir.path("trusted-keys");
};

struct SignatureCase {
  const char* name;
  // Makes the image and what lies beside it; returns the image's path.
  std::function<std::string(ImageSignature&)> make;
  std::string expected;  // summary(); "<release>"/"<other>" stand for the key ids
};

std::string with_ids(std::string text, const MinisignTool::Key& release, const MinisignTool::Key& other) {
  for (const auto& [name, key] : {std::pair{"<release>", &release}, std::pair{"<other>", &other}}) {
    const std::string::size_type at = text.find(name);
    if (at != std::string::npos) text.replace(at, std::string(name).size(), hex16(key->id));
  }
  return text;
}

// The line of the signature file that holds the signature, with one of its
// characters changed where the signature proper lies (past "ED" and the id).
std::string with_signature_changed(std::string text) {
  const std::string::size_type line = text.find('\n') + 1;
  char& c = text[line + 30];
  c = c == 'A' ? 'B' : 'A';
  return text;
}

TEST_F(ImageSignature, AgreesWithMinisignOnEveryCase) {
  const SignatureCase cases[] = {
      {"signed, minisign's default form",
       [](ImageSignature& t) {
         const std::string image = t.new_image("default.img");
         EXPECT_TRUE(t.minisign.sign(t.release, image, signed_as(false, "release 1.2"))) << t.minisign.error();
         return image;
       },
       "verified <release> 'release 1.2'"},
      {"signed, the older form over the file itself",
       [](ImageSignature& t) {
         const std::string image = t.new_image("legacy.img");
         EXPECT_TRUE(t.minisign.sign(t.release, image, signed_as(true, "old")));
         return image;
       },
       "verified <release> 'old'"},
      {"the signature of another file",
       [](ImageSignature& t) {
         const std::string image = t.new_image("this.img", 1);
         const std::string other = t.new_image("that.img", 2);
         EXPECT_TRUE(t.minisign.sign(t.release, other, signed_as(false, "", image + ".minisig")));
         return image;
       },
       "refused file_mismatch <release>"},
      {"changed after signing, with a trailer that matches again",
       [](ImageSignature& t) {
         const std::string image = t.new_image("changed.img", 1);
         EXPECT_TRUE(t.minisign.sign(t.release, image));
         t.new_image("changed.img", 3);
         return image;
       },
       "refused file_mismatch <release>"},
      {"signed by a key that is not trusted",
       [](ImageSignature& t) {
         const std::string image = t.new_image("stranger.img");
         EXPECT_TRUE(t.minisign.sign(t.other, image));
         return image;
       },
       "refused untrusted_key <other>"},
      {"no signature file", [](ImageSignature& t) { return t.new_image("unsigned.img"); },
       "refused no_signature_file"},
      {"a signature changed in one character",
       [](ImageSignature& t) {
         const std::string image = t.new_image("flipped.img");
         EXPECT_TRUE(t.minisign.sign(t.release, image));
         write_text(image + ".minisig", with_signature_changed(read_text(image + ".minisig")));
         return image;
       },
       "refused file_mismatch <release>"},
      {"the trusted comment changed",
       [](ImageSignature& t) {
         const std::string image = t.new_image("comment.img");
         EXPECT_TRUE(t.minisign.sign(t.release, image, signed_as(false, "beta 0.9")));
         std::string text = read_text(image + ".minisig");
         text.replace(text.find("beta 0.9"), 8, "release!");
         write_text(image + ".minisig", text);
         return image;
       },
       "refused comment_mismatch <release>"},
      {"the signature file cut short",
       [](ImageSignature& t) {
         const std::string image = t.new_image("cut.img");
         EXPECT_TRUE(t.minisign.sign(t.release, image));
         const std::string text = read_text(image + ".minisig");
         write_text(image + ".minisig", text.substr(0, text.size() / 2));
         return image;
       },
       "refused signature_malformed"},
      {"a folder where the signature file goes",
       [](ImageSignature& t) {
         const std::string image = t.new_image("folder.img");
         std::filesystem::create_directory(image + ".minisig");
         return image;
       },
       "refused signature_unreadable"},
  };
  const TrustedKeys keys = trusted_keys();
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = c.make(*this);
    const std::string verdict = verdict_of(image, keys);
    EXPECT_EQ(verdict, with_ids(c.expected, release, other));
    if (std::filesystem::is_regular_file(image + ".minisig")) {
      EXPECT_EQ(minisign.verifies(release, image, image + ".minisig"), verdict.starts_with("verified"))
          << minisign.error();
    }
  }
}

TEST_F(ImageSignature, WithoutTrustedKeysNothingIsCheckedWhateverLiesBesideTheImage) {
  // A signature needed or not is the keys' decision alone: neither a missing,
  // a broken nor a foreign signature file makes a difference, and no hash is
  // worked out for nothing.
  const std::string image = new_image("fw.img");
  const TrustedKeys none = load_trusted_keys({dir.path("no-such-folder")});
  EXPECT_FALSE(SignatureCheck(image, none).digests().blake2b512);
  EXPECT_EQ(verdict_of(image, none), "not checked");
  write_text(image + ".minisig", "garbage");
  EXPECT_EQ(verdict_of(image, none), "not checked");
  ASSERT_TRUE(minisign.sign(other, image));
  EXPECT_EQ(verdict_of(image, none), "not checked");
}

TEST_F(ImageSignature, KeyFilesThatCannotBeUsedRefuseEveryImage) {
  // Fail closed: a trust folder whose only key is broken must not let an
  // unsigned image through, nor a signed one, since no key can vouch for it.
  write_text(trusted + "/release.pub", "untrusted comment: cut\nRWSJ\n");
  const std::string unsigned_image = new_image("unsigned.img");
  const std::string signed_image = new_image("signed.img");
  ASSERT_TRUE(minisign.sign(release, signed_image));
  const TrustedKeys keys = trusted_keys();
  ASSERT_TRUE(keys.keys.empty());
  EXPECT_EQ(verdict_of(unsigned_image, keys), "refused no_usable_key");
  EXPECT_EQ(verdict_of(signed_image, keys), "refused no_usable_key");
}

TEST_F(ImageSignature, EveryTrustedKeyWithTheSignaturesIdIsTried) {
  // Ids are 8 random bytes: a second key may carry the same one. A key file
  // with the release key's id but another key's bytes comes first by name.
  const std::string other_pub = read_text(other.public_key);
  const std::string line = other_pub.substr(other_pub.find('\n') + 1, 56);
  unsigned char raw[42];
  std::size_t len = 0;
  ASSERT_EQ(sodium_base642bin(raw, sizeof raw, line.data(), line.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  const MinisignKeyId id = id_of(release);
  for (int i = 0; i < 8; ++i) raw[2 + i] = static_cast<unsigned char>(id >> (8 * i));
  char b64[64];
  sodium_bin2base64(b64, sizeof b64, raw, sizeof raw, sodium_base64_VARIANT_ORIGINAL);
  write_text(trusted + "/a-same-id.pub", "untrusted comment: same id\n" + std::string(b64) + "\n");

  const std::string image = new_image("fw.img");
  ASSERT_TRUE(minisign.sign(release, image, signed_as(false, "release")));
  const TrustedKeys keys = trusted_keys();
  ASSERT_EQ(keys.keys.size(), 2u);
  ASSERT_EQ(keys.keys[0].key.key_id, keys.keys[1].key.key_id);
  EXPECT_EQ(verdict_of(image, keys), "verified " + hex16(release.id) + " 'release'");
  const ImageLoad load = read_image(image.c_str());
  const auto verified = std::get<SignatureVerified>(check_image_signature(image, std::get<Image>(load), keys));
  EXPECT_EQ(verified.key_path, trusted + "/release.pub");
}

TEST_F(ImageSignature, TheOlderFormNeedsTheWholeFileTheDefaultOnlyItsHash) {
  const std::string image = new_image("fw.img");
  const TrustedKeys keys = trusted_keys();
  ASSERT_TRUE(minisign.sign(release, image));
  EXPECT_TRUE(SignatureCheck(image, keys).digests().blake2b512);
  EXPECT_FALSE(SignatureCheck(image, keys).needs_file_bytes());
  ASSERT_TRUE(minisign.sign(release, image, signed_as(true, "")));
  EXPECT_FALSE(SignatureCheck(image, keys).digests().blake2b512);
  EXPECT_TRUE(SignatureCheck(image, keys).needs_file_bytes());
  // Given neither, the check cannot be shown to match: refused, not accepted.
  EXPECT_EQ(summary(SignatureCheck(image, keys).verdict({}, {})), "refused file_mismatch " + hex16(release.id));
}

}  // namespace
