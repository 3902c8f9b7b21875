#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/crc32_reference.h"
#include "tests/support/image_file.h"
#include "tests/support/message_boxes.h"
#include "tests/support/temp_dir.h"
#include "upgrade/crc32.h"
#include "upgrade/image.h"
#include "upgrade/load_image.h"

namespace {

using test_support::crc32_by_table;
using test_support::image_bytes;
using test_support::MessageBoxCapture;
using test_support::pattern;
using test_support::TempDir;
using test_support::with_image_len;
using Bytes = std::vector<std::uint8_t>;
using Reason = ImageProblem::Reason;
using Boxes = std::vector<std::string>;

const ImageProblem* problem_of(const ImageLoad& load) { return std::get_if<ImageProblem>(&load); }

struct ImageCase {
  const char* name;
  Bytes file;
  std::optional<Reason> reason;  // none: a good image
};

Bytes flipped(Bytes file, std::size_t at, std::uint8_t bit) {
  file[at] ^= bit;
  return file;
}

std::vector<ImageCase> image_cases() {
  const Bytes good = image_bytes(pattern(1000));
  Bytes trailer_only(IMAGE_TRAILER_SIZE, 0);  // empty body, crc 0
  Bytes trailer_only_bad = trailer_only;
  trailer_only_bad[ImageTrailer::IMAGE_CRC_OFFSET] = 1;
  return {
      {"good", good, std::nullopt},
      {"image_len 0", with_image_len(good, 0), std::nullopt},
      {"image_len body-1", with_image_len(good, 999), std::nullopt},
      {"image_len body+1", with_image_len(good, 1001), Reason::image_len_beyond_body},
      {"image_len 0x7FFFFFFF", with_image_len(good, 0x7FFFFFFF), Reason::image_len_beyond_body},
      {"image_len 0xFFFFFFFF", with_image_len(good, 0xFFFFFFFF), Reason::image_len_beyond_body},
      {"one body bit flipped", flipped(good, 500, 0x10), Reason::crc_mismatch},
      {"last body bit flipped", flipped(good, 999, 0x80), Reason::crc_mismatch},
      {"first trailer byte changed", flipped(good, 1000, 0xFF), std::nullopt},
      {"last trailer byte changed", flipped(good, good.size() - 1, 0xFF), std::nullopt},
      {"size 0", {}, Reason::shorter_than_trailer},
      {"size 1", {0x00}, Reason::shorter_than_trailer},
      {"size 203", Bytes(203, 0), Reason::shorter_than_trailer},
      {"size 204, crc 0", trailer_only, std::nullopt},
      {"size 204, crc not 0", trailer_only_bad, Reason::crc_mismatch},
      {"size 205", image_bytes({0x5A}), std::nullopt},
  };
}

// The loader and the dialog's load_image over the same files: the loader says
// why, load_image says 0 or -1 and shows "crc32 error!" for a mismatch alone.
TEST(LoadImage, AcceptsOrRefusesEachFile) {
  TempDir dir;
  int n = 0;
  for (const ImageCase& c : image_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("image" + std::to_string(n++) + ".img", c.file);

    const ImageLoad load = read_image(path.c_str());
    if (c.reason) {
      ASSERT_TRUE(problem_of(load));
      EXPECT_EQ(problem_of(load)->reason, *c.reason);
    } else {
      ASSERT_TRUE(std::holds_alternative<Image>(load)) << int(problem_of(load)->reason);
      const Image& image = std::get<Image>(load);
      const std::size_t body_len = c.file.size() - IMAGE_TRAILER_SIZE;
      ASSERT_EQ(image.body_len(), static_cast<std::int32_t>(body_len));
      EXPECT_EQ(0, std::memcmp(image.trailer().bytes, c.file.data() + body_len, IMAGE_TRAILER_SIZE));
      if (body_len > 0) {
        EXPECT_EQ(0, std::memcmp(image.body(), c.file.data(), body_len));
      }
    }

    // The check that keeps nothing (ketra check) judges every file alike.
    const ImageCheck check = check_image_file(path.c_str());
    if (c.reason) {
      ASSERT_TRUE(std::holds_alternative<ImageProblem>(check));
      EXPECT_EQ(std::get<ImageProblem>(check).reason, *c.reason);
    } else {
      ASSERT_TRUE(std::holds_alternative<CheckedImage>(check));
      EXPECT_EQ(std::get<CheckedImage>(check).body_len, static_cast<std::int32_t>(c.file.size() - IMAGE_TRAILER_SIZE));
    }

    Image loaded;
    MessageBoxCapture boxes;
    EXPECT_EQ(load_image(path.c_str(), loaded), c.reason ? -1 : 0);
    EXPECT_EQ(boxes.texts(), c.reason == Reason::crc_mismatch ? Boxes{"crc32 error!"} : Boxes{});
  }
}

// What `ketra check` reports comes from here: every value known when the
// refusal became clear, and none that was not.
TEST(LoadImage, ARefusalCarriesTheValuesReadBeforeIt) {
  TempDir dir;
  const Bytes body = pattern(3000);
  const std::uint32_t crc = Crc32Update(0, body.data(), static_cast<std::int32_t>(body.size()));

  const ImageLoad mismatch = read_image(dir.file("bad.img", image_bytes(body, 2500, crc ^ 0xFF)).c_str());
  ASSERT_TRUE(problem_of(mismatch));
  const ImageProblem& m = *problem_of(mismatch);
  EXPECT_EQ(m.reason, Reason::crc_mismatch);
  EXPECT_EQ(m.size, 3000u + IMAGE_TRAILER_SIZE);
  EXPECT_EQ(m.body_len(), 3000u);
  EXPECT_EQ(m.image_len, 2500u);
  EXPECT_EQ(m.image_crc, crc ^ 0xFF);
  EXPECT_EQ(m.computed_crc, crc);

  const ImageLoad too_long = read_image(dir.file("long.img", image_bytes(body, 3001)).c_str());
  ASSERT_TRUE(problem_of(too_long));
  EXPECT_EQ(problem_of(too_long)->reason, Reason::image_len_beyond_body);
  EXPECT_EQ(problem_of(too_long)->image_len, 3001u);
  EXPECT_EQ(problem_of(too_long)->computed_crc, crc);
  EXPECT_EQ(problem_of(too_long)->as_read.body(), nullptr);  // never to be sent

  const ImageLoad stub = read_image(dir.file("stub.img", Bytes(203, 0)).c_str());
  ASSERT_TRUE(problem_of(stub));
  EXPECT_EQ(problem_of(stub)->size, 203u);
  EXPECT_EQ(problem_of(stub)->body_len(), std::nullopt);
  EXPECT_EQ(problem_of(stub)->image_crc, std::nullopt);

  const ImageLoad missing = read_image(dir.path("absent.img").c_str());
  ASSERT_TRUE(problem_of(missing));
  EXPECT_EQ(problem_of(missing)->reason, Reason::missing);
  EXPECT_EQ(problem_of(missing)->error_number, ENOENT);
  EXPECT_EQ(problem_of(missing)->size, std::nullopt);
}

TEST(LoadImage, UnreadablePathsAreRefusedWithoutABox) {
  TempDir dir;
  Image loaded;
  MessageBoxCapture boxes;
  EXPECT_EQ(load_image(dir.path().c_str(), loaded), -1);  // a folder: stat works, reading does not
  EXPECT_EQ(load_image("", loaded), -1);
  EXPECT_EQ(load_image(nullptr, loaded), -1);
  EXPECT_EQ(load_image("/dev/null", loaded), -1);  // not a file at all
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_EQ(problem_of(read_image(dir.path().c_str()))->reason, Reason::not_regular);
}

TEST(LoadImage, BodyBeyondSigned32BitsIsRefusedBeforeReading) {
  // A sparse file: as large as it claims, without using the disk or, since it
  // is refused before any buffer is taken, the memory.
  TempDir dir;
  const std::string path = dir.file("huge.img", {});
  const std::uint64_t size = 0x80000000ULL + IMAGE_TRAILER_SIZE;
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  const ImageLoad load = read_image(path.c_str());
  ASSERT_TRUE(problem_of(load));
  EXPECT_EQ(problem_of(load)->reason, Reason::too_large);
  EXPECT_EQ(problem_of(load)->size, size);

  Image loaded;
  MessageBoxCapture boxes;
  EXPECT_EQ(load_image(path.c_str(), loaded), -1);
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_EQ(loaded.body_len(), 0);
}

TEST(LoadImage, EveryRefusalLeavesNothingToSend) {
  // After an image that could not be read, or did not pass its check, the one
  // taken before must not go out under the new name.
  TempDir dir;
  const Bytes damaged = flipped(image_bytes(pattern(80)), 3, 0x01);
  for (const std::string& refused :
       {dir.path("absent.img"), dir.file("short.img", Bytes(100, 0)), dir.file("damaged.img", damaged)}) {
    SCOPED_TRACE(refused);
    Image loaded;
    ASSERT_EQ(load_image(dir.file("good.img", image_bytes(pattern(300))).c_str(), loaded), 0);
    ASSERT_EQ(loaded.body_len(), 300);
    MessageBoxCapture boxes;
    EXPECT_EQ(load_image(refused.c_str(), loaded), -1);
    EXPECT_EQ(loaded.body_len(), 0);
    EXPECT_EQ(loaded.body(), nullptr);
  }
}

// The dialog checks on a worker and stops it when it closes: a stop ends the
// read as a short read the caller can tell from the file's own fault.
TEST(LoadImage, AStopEndsTheCheckAsCancelled) {
  TempDir dir;
  const std::string path = dir.file("fw.img", image_bytes(pattern(100000)));
  std::stop_source stopped;
  stopped.request_stop();
  const ImageLoad load = read_image(path.c_str(), stopped.get_token());
  ASSERT_TRUE(problem_of(load));
  EXPECT_EQ(problem_of(load)->reason, Reason::short_read);
  EXPECT_EQ(problem_of(load)->error_number, ECANCELED);
  EXPECT_TRUE(std::holds_alternative<Image>(read_image(path.c_str(), std::stop_source().get_token())));
  const ImageCheck check = check_image_file(path.c_str(), stopped.get_token());
  ASSERT_TRUE(std::holds_alternative<ImageProblem>(check));
  EXPECT_EQ(std::get<ImageProblem>(check).error_number, ECANCELED);
}

// The file goes through in pieces of 256 KiB: sizes around that make the body
// end, and the trailer fall, on either side of a piece's edge or across it.
TEST(LoadImage, PiecesJoinUpWhereverTheTrailerFalls) {
  constexpr std::size_t PIECE = 256u << 10;
  TempDir dir;
  for (const std::size_t body_len : {PIECE - IMAGE_TRAILER_SIZE, PIECE - 100, PIECE, PIECE + 1, 3 * PIECE - 1}) {
    SCOPED_TRACE(body_len);
    const Bytes body = pattern(body_len, 7);
    const std::uint32_t crc = test_support::crc32_by_table(0, body.data(), body.size());
    const Bytes file = image_bytes(body, std::nullopt, crc);
    const std::string path = dir.file("fw.img", file);

    const ImageLoad load = read_image(path.c_str());
    ASSERT_TRUE(std::holds_alternative<Image>(load));
    EXPECT_EQ(0, std::memcmp(std::get<Image>(load).trailer().bytes, file.data() + body_len, IMAGE_TRAILER_SIZE));
    EXPECT_TRUE(std::equal(file.begin(), file.end(), std::get<Image>(load).file_bytes().begin(),
                           std::get<Image>(load).file_bytes().end()));

    const ImageCheck check = check_image_file(path.c_str());
    ASSERT_TRUE(std::holds_alternative<CheckedImage>(check));
    EXPECT_EQ(0, std::memcmp(std::get<CheckedImage>(check).trailer.bytes, file.data() + body_len, IMAGE_TRAILER_SIZE));

    // A flipped bit in the body's last byte, just before the trailer, is seen.
    Bytes damaged = file;
    damaged[body_len - 1] ^= 0x80;
    const std::string bad = dir.file("bad.img", damaged);
    EXPECT_EQ(problem_of(read_image(bad.c_str()))->reason, Reason::crc_mismatch);
    const ImageCheck bad_check = check_image_file(bad.c_str());
    ASSERT_TRUE(std::holds_alternative<ImageProblem>(bad_check));
    EXPECT_EQ(std::get<ImageProblem>(bad_check).computed_crc, crc32_by_table(0, damaged.data(), body_len));
  }
}

// The hex that a command line tool printed first on its output.
std::string tool_hex(const std::vector<std::string>& command) {
  test_support::ChildProcess tool(command);
  if (tool.wait(std::chrono::seconds(60)) != 0) return "(" + command.front() + " failed)";
  const std::string out = tool.out();
  return out.substr(0, out.find(' '));
}

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
  std::string text;
  char two[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

TEST(LoadImage, TheHashesAskedForComeFromTheSamePass) {
  // Checked against coreutils' own, over files of several pieces whose end
  // is not a piece's: one that the check's few buffers hold, and one that
  // makes them go round several times while the hashes follow the reading.
  TempDir dir;
  std::string path;
  for (const std::size_t body : {std::size_t{700001}, std::size_t{(9u << 18) + 77}}) {
    SCOPED_TRACE(body);
    path = dir.file("fw.img", image_bytes(pattern(body, 3)));
    const std::string blake2b = tool_hex({"b2sum", path});
    const std::string sha256 = tool_hex({"sha256sum", path});

    const ImageLoad both = read_image(path.c_str(), {}, {.blake2b512 = true, .sha256 = true});
    ASSERT_TRUE(std::holds_alternative<Image>(both));
    const Image& image = std::get<Image>(both);
    ASSERT_TRUE(image.digests().blake2b512 && image.sha256());
    EXPECT_EQ(hex(*image.digests().blake2b512), blake2b);
    EXPECT_EQ(hex(*image.sha256()), sha256);

    const ImageCheck checked = check_image_file(path.c_str(), {}, {.blake2b512 = true, .sha256 = true});
    ASSERT_TRUE(std::holds_alternative<CheckedImage>(checked));
    EXPECT_EQ(hex(*std::get<CheckedImage>(checked).digests.blake2b512), blake2b);
    EXPECT_EQ(hex(*std::get<CheckedImage>(checked).digests.sha256), sha256);
  }

  const ImageCheck check = check_image_file(path.c_str(), {}, {.blake2b512 = false, .sha256 = true});
  ASSERT_TRUE(std::holds_alternative<CheckedImage>(check));
  EXPECT_FALSE(std::get<CheckedImage>(check).digests.blake2b512);  // only what was asked for

  const ImageLoad plain = read_image(path.c_str());
  EXPECT_FALSE(std::get<Image>(plain).digests().blake2b512);
  EXPECT_FALSE(std::get<Image>(plain).sha256());

  // A damaged image still has its hashes, to be told from a forged one.
  Bytes damaged = image_bytes(pattern(1000, 3));
  damaged[10] ^= 1;
  const std::string bad = dir.file("bad.img", damaged);
  const ImageLoad mismatch = read_image(bad.c_str(), {}, {.blake2b512 = false, .sha256 = true});
  ASSERT_TRUE(problem_of(mismatch));
  EXPECT_EQ(hex(*problem_of(mismatch)->digests.sha256), tool_hex({"sha256sum", bad}));
}

TEST(LoadImage, CopiesShareOneLoadedBody) {
  // Many devices upgraded with one image hold one copy of its body, however
  // large, not one each.
  TempDir dir;
  const ImageLoad load = read_image(dir.file("fw.img", image_bytes(pattern(4096))).c_str());
  ASSERT_TRUE(std::holds_alternative<Image>(load));
  const Image& image = std::get<Image>(load);
  const Image first = image;
  const Image second = first;
  EXPECT_EQ(first.body(), image.body());
  EXPECT_EQ(second.body(), image.body());
  EXPECT_EQ(second.trailer().image_len(), 4096u);
}

}  // namespace
