// The dialog's way to load an image: the loader's answer turned into 0 or -1
// and the one box that belongs to loading.

#include <variant>

#include "platform/message_box.h"
#include "upgrade/app_upgrade.h"

int AppUpgrade::load_image(const char* path) { return take_image(read_image(path)); }

int AppUpgrade::take_image(ImageLoad load) {
  if (Image* good = std::get_if<Image>(&load)) {
    image = std::move(*good);
    return 0;
  }
  ImageProblem& problem = std::get<ImageProblem>(load);
  // A file that cannot be looked at changes nothing; from any other the old
  // image is gone, so it can never go out under the new file's name.
  if (problem.reason == ImageProblem::Reason::missing) return -1;
  image = std::move(problem.as_read);
  if (problem.reason == ImageProblem::Reason::crc_mismatch) platform::message_box("crc32 error!");
  return -1;
}

int AppUpgrade::share_image(const Image& loaded) {
  image = loaded;
  return 0;
}
