// Reads a picture to put into the camera: any PNG the system's libpng reads
// (grey, palette or colour, with or without alpha, 8 or 16 bits), turned to
// luminance, transparent parts on white.
#pragma once
#include <string>

#include "photos/grey_image.h"

namespace photos {

// Pictures larger than this are refused rather than decoded into memory.
constexpr long long MAX_PICTURE_PIXELS = 1LL << 27;  // 134 million
// Nor is more than this read of a file (a device or pipe that never ends).
constexpr size_t MAX_PICTURE_BYTES = size_t{1} << 30;  // 1 GiB

// Returns "" or the line that says why the picture cannot be used.
std::string read_picture(const std::string& path, GreyImage& image);

}  // namespace photos
