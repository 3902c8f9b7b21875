#pragma once
// The dialog's image check: the loader's answer turned into 0 or -1 and the
// one box that belongs to loading.

#include "upgrade/image.h"

// Takes what read_image gave: 0 and the image in `into` when it may be sent,
// -1 otherwise, after "crc32 error!" when only the checksum is wrong. `into`
// is emptied on every refusal, so an image refused can never go out.
int take_image(ImageLoad load, Image& into);

// Reads and takes path in one step (on the calling thread).
int load_image(const char* path, Image& into);
