// Writes a picture as a PNG file through the system's libpng, so that no
// reader ever sees a half-written file: the image goes into a temporary file
// in the same folder, which is flushed to the disk and then renamed into place.
#pragma once
#include <string>

#include "photos/palette.h"
#include "photos/picture.h"

namespace photos {

// Returns "" or the line that says what failed; on failure nothing is left
// at path or beside it. With overwrite false an existing file at path is
// kept and refused.
std::string write_png(const std::string& path, const Picture& picture, const Palette& palette, bool overwrite);

}  // namespace photos
