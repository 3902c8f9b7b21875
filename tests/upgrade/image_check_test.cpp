// The one check both faces run before sending: what it keeps, what it says of
// a good, a damaged and an unusable file, and the hashes it is asked for.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/image_file.h"
#include "tests/support/temp_dir.h"
#include "upgrade/crc32.h"
#include "upgrade/image_check.h"

namespace {

using State = ImageCheckResult::State;

TEST(ImageCheck, SaysWhatTheFileIsAndKeepsTheImageOnlyWhenAsked) {
  test_support::TempDir dir;
  const std::vector<std::uint8_t> body = test_support::pattern(5000);
  const std::uint32_t crc = Crc32Update(0, body.data(), static_cast<std::int32_t>(body.size()));
  const std::string good = test_support::write_image(dir.path("good.img"), body);
  const std::string damaged = test_support::write_image(dir.path("damaged.img"), body, std::nullopt, crc ^ 1);
  const TrustedKeys none;

  const struct {
    const char* name;
    std::string path;
    KeepImage keep;
    State state;
    std::size_t kind;  // the alternative of read: 0 Image, 1 CheckedImage, 2 ImageProblem
  } cases[] = {
      {"good, kept", good, KeepImage::yes, State::good, 0},
      {"good, only checked", good, KeepImage::no, State::good, 1},
      {"damaged, kept", damaged, KeepImage::yes, State::damaged, 2},
      {"damaged, only checked", damaged, KeepImage::no, State::damaged, 2},
      {"missing", dir.path("missing.img"), KeepImage::yes, State::unusable, 2},
      {"a folder", dir.path(""), KeepImage::no, State::unusable, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageCheckResult r = check_image(c.path, c.keep, none, {.sha256 = true});
    EXPECT_EQ(r.state(), c.state);
    EXPECT_EQ(r.read.index(), c.kind);
    EXPECT_EQ(r.refused(), c.state != State::good);
    EXPECT_FALSE(r.signer());
    const ImageCheckResult::Values v = r.values();
    if (c.state == State::unusable) {
      EXPECT_FALSE(v.computed_crc);
      continue;
    }
    EXPECT_EQ(v.body_len, body.size());
    EXPECT_EQ(v.computed_crc, crc);
    EXPECT_EQ(v.image_crc, c.state == State::good ? crc : crc ^ 1);
  }
  // The SHA-256 the history knows an image by, from the same pass.
  const ImageCheckResult kept = check_image(good, KeepImage::yes, none, {.sha256 = true});
  EXPECT_TRUE(std::get<Image>(kept.read).digests().sha256);
  EXPECT_FALSE(std::get<Image>(check_image(good, KeepImage::yes, none).read).digests().sha256);
  const ImageCheckResult checked = check_image(good, KeepImage::no, none, {.sha256 = true});
  EXPECT_TRUE(std::get<CheckedImage>(checked.read).digests.sha256);
}

}  // namespace
