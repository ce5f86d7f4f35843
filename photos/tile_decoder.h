// The Game Boy's 2-bit tile format: a tile is 8 x 8 pixels in 16 bytes, two
// bytes per pixel row, the first holding the low bit of each pixel and the
// second the high bit, bit 7 being the leftmost pixel.
#pragma once
#include <cstdint>

#include "photos/picture.h"

namespace photos {

constexpr int TILE_PIXELS = 8;   // a tile is 8 x 8 pixels
constexpr int TILE_BYTES = 16;   // two bytes per pixel row

// A picture of tiles_across x tiles_down tiles stored row of tiles by row of
// tiles, left to right, from data (tiles_across * tiles_down * 16 bytes).
Picture decode_tiles(const uint8_t* data, int tiles_across, int tiles_down);

// The reverse: a picture of whole tiles into data, in the same order.
void encode_tiles(const Picture& picture, uint8_t* data);

}  // namespace photos
