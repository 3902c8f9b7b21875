#pragma once
// Writes an image file a device accepts: body_len bytes of a fixed pattern, then
// the trailer with image_len = body_len and the body's CRC-32.

#include <cstdint>
#include <string>

bool make_sample_image(const std::string& path, std::uint32_t body_len);
