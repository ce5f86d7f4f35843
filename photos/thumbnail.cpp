// Makes a photo's 32 x 32 album thumbnail (thumbnail.h).
#include "photos/thumbnail.h"

namespace photos {

namespace {

constexpr int REDUCTION = 4;  // photo pixels per thumbnail pixel, each way

}  // namespace

Picture make_thumbnail(const Picture& photo)
{
    Picture thumbnail(THUMBNAIL_SIZE, THUMBNAIL_SIZE, LIGHTEST);
    int rows = photo.height() / REDUCTION;
    int top = (THUMBNAIL_SIZE - rows) / 2;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < THUMBNAIL_SIZE; x++) {
            int sum = 0;
            for (int dy = 0; dy < REDUCTION; dy++)
                for (int dx = 0; dx < REDUCTION; dx++)
                    sum += photo.at(x * REDUCTION + dx, y * REDUCTION + dy);
            // The mean of 16 shades, rounded to the nearest.
            thumbnail.set(x, top + y, static_cast<uint8_t>((sum + REDUCTION * REDUCTION / 2) / (REDUCTION * REDUCTION)));
        }
    return thumbnail;
}

}  // namespace photos
