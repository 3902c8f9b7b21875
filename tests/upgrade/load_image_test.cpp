#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "tests/upgrade/image_files.h"
#include "upgrade/app_upgrade.h"

namespace {

// Collects the message boxes shown while it lives.
class MessageBoxes {
 public:
  MessageBoxes() {
    previous_ = platform::set_message_box_handler([this](const std::string& text) { shown_.push_back(text); });
  }
  ~MessageBoxes() { platform::set_message_box_handler(previous_); }
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  platform::MessageBoxHandler previous_;
  std::vector<std::string> shown_;
};

struct ImageCase {
  const char* name;
  std::vector<std::uint8_t> file;  // empty name below means: a directory
  int result;
  bool crc_box;
};

std::vector<std::uint8_t> with_image_len(std::vector<std::uint8_t> file, std::uint32_t image_len) {
  put_le32(file.data() + file.size() - IMAGE_TRAILER_SIZE + 4, image_len);
  return file;
}

std::vector<std::uint8_t> flipped(std::vector<std::uint8_t> file, std::size_t at, std::uint8_t bit) {
  file[at] ^= bit;
  return file;
}

std::vector<ImageCase> image_cases() {
  const auto body = pattern(1000);
  const auto good = make_image(body, 1000);
  std::vector<std::uint8_t> trailer_only(IMAGE_TRAILER_SIZE, 0);  // empty body, crc 0
  auto trailer_only_bad = trailer_only;
  trailer_only_bad[8] = 1;
  return {
      {"good", good, 0, false},
      {"image_len 0", with_image_len(good, 0), 0, false},
      {"image_len body-1", with_image_len(good, 999), 0, false},
      {"image_len body+1", with_image_len(good, 1001), -1, false},
      {"image_len 0x7FFFFFFF", with_image_len(good, 0x7FFFFFFF), -1, false},
      {"image_len 0xFFFFFFFF", with_image_len(good, 0xFFFFFFFF), -1, false},
      {"one body bit flipped", flipped(good, 500, 0x10), -1, true},
      {"last body bit flipped", flipped(good, 999, 0x80), -1, true},
      {"opaque trailer byte changed", flipped(good, 1000 + 100, 0xFF), 0, false},
      {"size 0", {}, -1, false},
      {"size 1", {0x00}, -1, false},
      {"size 203", std::vector<std::uint8_t>(203, 0), -1, false},
      {"size 204, crc 0", trailer_only, 0, false},
      {"size 204, crc not 0", trailer_only_bad, -1, true},
      {"size 205", make_image({0x5A}, 1), 0, false},
  };
}

TEST(LoadImage, AcceptsOrRefusesEachFile) {
  TempDir dir;
  int n = 0;
  for (const ImageCase& c : image_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("image" + std::to_string(n++) + ".img", c.file);
    AppUpgrade upgrade;
    MessageBoxes boxes;
    EXPECT_EQ(upgrade.load_image(path.c_str()), c.result);
    EXPECT_EQ(boxes.shown(), c.crc_box ? std::vector<std::string>{"crc32 error!"} : std::vector<std::string>{});
    if (c.result == 0) {
      const std::size_t body_len = c.file.size() - IMAGE_TRAILER_SIZE;
      ASSERT_EQ(upgrade.loaded_body_len(), static_cast<std::int32_t>(body_len));
      EXPECT_EQ(0, std::memcmp(upgrade.loaded_trailer().bytes, c.file.data() + body_len, IMAGE_TRAILER_SIZE));
      if (body_len > 0) {
        EXPECT_EQ(0, std::memcmp(upgrade.loaded_body(), c.file.data(), body_len));
      }
    }
  }
}

TEST(LoadImage, UnreadablePathsAreRefusedWithoutABox) {
  TempDir dir;
  AppUpgrade upgrade;
  MessageBoxes boxes;
  EXPECT_EQ(upgrade.load_image(dir.path().c_str()), -1);  // a directory: stat works, reading does not
  EXPECT_EQ(upgrade.load_image(""), -1);
  EXPECT_EQ(upgrade.load_image(nullptr), -1);
  EXPECT_TRUE(boxes.shown().empty());
}

TEST(LoadImage, BodyBeyondSigned32BitsIsRefusedBeforeReading) {
  // A sparse file: as large as it claims, without using the disk.
  TempDir dir;
  const std::string path = dir.file("huge.img", {});
  ASSERT_EQ(::truncate(path.c_str(), 0x80000000LL + IMAGE_TRAILER_SIZE), 0);
  AppUpgrade upgrade;
  MessageBoxes boxes;
  EXPECT_EQ(upgrade.load_image(path.c_str()), -1);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(upgrade.loaded_body_len(), 0);
}

TEST(LoadImage, MissingPathKeepsThePreviousImageAndAnotherReplacesIt) {
  TempDir dir;
  const auto first = make_image(pattern(300, 1), 300);
  const auto second = make_image(pattern(50, 2), 20);
  AppUpgrade upgrade;
  ASSERT_EQ(upgrade.load_image(dir.file("first.img", first).c_str()), 0);

  EXPECT_EQ(upgrade.load_image((dir.path() + "/absent.img").c_str()), -1);
  ASSERT_EQ(upgrade.loaded_body_len(), 300);
  EXPECT_EQ(0, std::memcmp(upgrade.loaded_body(), first.data(), 300));
  EXPECT_EQ(0, std::memcmp(upgrade.loaded_trailer().bytes, first.data() + 300, IMAGE_TRAILER_SIZE));

  ASSERT_EQ(upgrade.load_image(dir.file("second.img", second).c_str()), 0);
  ASSERT_EQ(upgrade.loaded_body_len(), 50);
  EXPECT_EQ(0, std::memcmp(upgrade.loaded_body(), second.data(), 50));
  EXPECT_EQ(upgrade.loaded_trailer().image_len(), 20u);
}

TEST(LoadImage, RefusedImageLeavesNothingToSend) {
  // After an image that could not be read, the one before must not go out
  // under the new name either.
  TempDir dir;
  AppUpgrade upgrade;
  ASSERT_EQ(upgrade.load_image(dir.file("good.img", make_image(pattern(300), 300)).c_str()), 0);
  EXPECT_EQ(upgrade.load_image(dir.file("short.img", std::vector<std::uint8_t>(100, 0)).c_str()), -1);
  EXPECT_EQ(upgrade.loaded_body_len(), 0);
  EXPECT_EQ(upgrade.loaded_trailer().image_len(), 0u);
}

}  // namespace
