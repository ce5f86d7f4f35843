// Turns the 2-bit tile format into pictures and back (tile_decoder.h).
#include "photos/tile_decoder.h"

namespace photos {

Picture decode_tiles(const uint8_t* data, int tiles_across, int tiles_down)
{
    Picture picture(tiles_across * TILE_PIXELS, tiles_down * TILE_PIXELS);
    for (int tile_y = 0; tile_y < tiles_down; tile_y++)
        for (int tile_x = 0; tile_x < tiles_across; tile_x++) {
            // Tiles are counted along each row of tiles. With 4 tiles across, the tile at tile_x
            // 1, tile_y 2 is number 2 * 4 + 1 = 9 and starts at byte 144.
            const uint8_t* tile = data + (tile_y * tiles_across + tile_x) * TILE_BYTES;
            for (int row = 0; row < TILE_PIXELS; row++) {
                uint8_t low = tile[2 * row];
                uint8_t high = tile[2 * row + 1];
                for (int col = 0; col < TILE_PIXELS; col++) {
                    int bit = 7 - col;  // bit 7 is the leftmost pixel
                    // With low 0x80 and high 0xC0, column 0 gives 1 + 2 = 3, column 1 gives 0 + 2
                    // = 2 and the other columns give 0.
                    uint8_t shade = static_cast<uint8_t>(((low >> bit) & 1) | (((high >> bit) & 1) << 1));
                    picture.set(tile_x * TILE_PIXELS + col, tile_y * TILE_PIXELS + row, shade);
                }
            }
        }
    return picture;
}

void encode_tiles(const Picture& picture, uint8_t* data)
{
    // The division rounds down: a picture 20 pixels wide counts as 2 tiles, and its last 4 columns
    // are not encoded.
    int tiles_across = picture.width() / TILE_PIXELS, tiles_down = picture.height() / TILE_PIXELS;
    for (int tile_y = 0; tile_y < tiles_down; tile_y++)
        for (int tile_x = 0; tile_x < tiles_across; tile_x++) {
            uint8_t* tile = data + (tile_y * tiles_across + tile_x) * TILE_BYTES;
            for (int row = 0; row < TILE_PIXELS; row++) {
                // Cleared for each row, since the loop below only ORs bits in.
                uint8_t low = 0, high = 0;
                for (int col = 0; col < TILE_PIXELS; col++) {
                    uint8_t shade = picture.at(tile_x * TILE_PIXELS + col, tile_y * TILE_PIXELS + row);
                    int bit = 7 - col;
                    // Only the shade's two lowest bits are stored: shade 2 in column 0 leaves low
                    // unchanged and sets 0x80 in high.
                    low = static_cast<uint8_t>(low | ((shade & 1) << bit));
                    high = static_cast<uint8_t>(high | (((shade >> 1) & 1) << bit));
                }
                tile[2 * row] = low;
                tile[2 * row + 1] = high;
            }
        }
}

}  // namespace photos
