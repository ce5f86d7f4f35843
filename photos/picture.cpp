// Pictures in the four shades: filled, pasted together and enlarged
// (picture.h).
#include "photos/picture.h"

#include <algorithm>

namespace photos {

// Both sides are widened before multiplying, so the pixel count is not computed in int.
Picture::Picture(int width, int height, uint8_t shade)
    : width_(width), height_(height), shades_(static_cast<size_t>(width) * static_cast<size_t>(height), shade)
{
}

void Picture::fill(int x, int y, int w, int h, uint8_t shade)
{
    // Clipping moves the edges, not the size: x -2 with w 5 fills columns 0 to 2. A rectangle
    // wholly outside leaves an empty range.
    int x0 = std::max(x, 0), x1 = std::min(x + w, width_);
    int y0 = std::max(y, 0), y1 = std::min(y + h, height_);
    for (int row = y0; row < y1; row++)
        for (int col = x0; col < x1; col++)
            set(col, row, shade);
}

void Picture::paste(const Picture& other, int x, int y)
{
    for (int row = 0; row < other.height(); row++)
        for (int col = 0; col < other.width(); col++) {
            int tx = x + col, ty = y + row;
            // set() checks nothing, and a column equal to width_ would land on the next row.
            if (tx >= 0 && tx < width_ && ty >= 0 && ty < height_)
                set(tx, ty, other.at(col, row));
        }
}

Picture Picture::scaled(int factor) const
{
    Picture big(width_ * factor, height_ * factor);
    // Integer division repeats each source pixel: at factor 3, columns 0 to 2 read column 0.
    for (int row = 0; row < big.height(); row++)
        for (int col = 0; col < big.width(); col++)
            big.set(col, row, at(col / factor, row / factor));
    return big;
}

}  // namespace photos
