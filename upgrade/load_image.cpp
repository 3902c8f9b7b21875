/*
 * Reduces a read's variant result to a return code: the image is moved out on success, and
 * failures other than a checksum mismatch show nothing here.
 */
#include "upgrade/load_image.h"

#include <variant>

#include "platform/message_box.h"

int take_image(ImageLoad load, Image& into) {
  if (Image* good = std::get_if<Image>(&load)) {
    into = std::move(*good);
    return 0;
  }
  into = Image();
  if (std::get<ImageProblem>(load).reason == ImageProblem::Reason::crc_mismatch) {
    platform::message_box("crc32 error!");
  }
  return -1;
}

int load_image(const char* path, Image& into) { return take_image(read_image(path), into); }
