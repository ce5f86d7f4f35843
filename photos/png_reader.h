// Reads a picture to put into the camera: any PNG the system's libpng reads
// (grey, palette or colour, with or without alpha, 8 or 16 bits), turned to
// luminance, transparent parts on white.
#pragma once
#include <string>

#include "photos/grey_image.h"

namespace photos {

// Pictures larger than this are refused rather than decoded into memory.
constexpr long long MAX_PICTURE_PIXELS = 1LL << 27;  // 134 million

// Returns "" or the line that says why the picture cannot be used.
std::string read_picture(const std::string& path, GreyImage& image);

}  // namespace photos
