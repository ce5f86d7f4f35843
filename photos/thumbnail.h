// The 32 x 32 thumbnail the camera shows a photo by in its album: the photo
// reduced four times (each 4 x 4 block of pixels to their mean shade), 32 x 28
// pixels, with two white rows above and below.
#pragma once
#include "photos/picture.h"

namespace photos {

constexpr int THUMBNAIL_SIZE = 32;
constexpr int THUMBNAIL_TILES = 4;  // 4 x 4 tiles

Picture make_thumbnail(const Picture& photo);

}  // namespace photos
