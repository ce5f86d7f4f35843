// Reduces grey pictures to the four shades: each pixel to the nearest one,
// ordered as the camera does, or by error diffusion (dither.h).
#include "photos/dither.h"

#include <algorithm>
#include <cmath>

namespace photos {

namespace {

constexpr float SHADE_STEP = WHITE_LIGHT / DARKEST;  // light between two neighbouring shades

// The ordered thresholds, 0-15: neighbouring cells as far apart as can be.
constexpr int ORDER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// How dark a light value is, in shades: 0 white to 3 black.
float darkness(float light) { return (WHITE_LIGHT - light) / SHADE_STEP; }

// Rounds down, so callers add their rounding offset first. The clamp matters for diffusion, where
// carried error can push a value below 0 or above the darkest shade.
uint8_t shade_at_most_darkest(float shade)
{
    return static_cast<uint8_t>(std::min(static_cast<float>(DARKEST), std::max(0.0f, std::floor(shade))));
}

}  // namespace

// An unknown name returns false and leaves dither unchanged.
bool dither_from_name(const std::string& name, Dither& dither)
{
    if (name == "none")
        dither = Dither::None;
    else if (name == "ordered")
        dither = Dither::Ordered;
    else if (name == "diffusion")
        dither = Dither::Diffusion;
    else
        return false;
    return true;
}

Picture reduce_to_shades(const GreyImage& image, Dither dither)
{
    Picture out(image.width, image.height);
    if (dither == Dither::Diffusion) {
        // Left to right, top to bottom; the error goes 7/16 right, 3/16 down
        // left, 5/16 down, 1/16 down right.
        std::vector<float> d(image.light.size());
        for (size_t k = 0; k < d.size(); k++)
            d[k] = darkness(image.light[k]);
        auto at = [&](int x, int y) -> float& { return d[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)]; };
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++) {
                uint8_t shade = shade_at_most_darkest(at(x, y) + 0.5f);
                // Darkness 1.4 becomes shade 1 and passes on 0.4; 1.6 becomes 2 and passes on
                // -0.4, which lightens the neighbours.
                float error = at(x, y) - shade;
                out.set(x, y, shade);
                // Shares that would fall outside the picture are dropped.
                if (x + 1 < image.width)
                    at(x + 1, y) += error * 7 / 16;
                if (y + 1 < image.height) {
                    if (x > 0)
                        at(x - 1, y + 1) += error * 3 / 16;
                    at(x, y + 1) += error * 5 / 16;
                    if (x + 1 < image.width)
                        at(x + 1, y + 1) += error * 1 / 16;
                }
            }
        return out;
    }
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            // Darkness 1.5 becomes shade 2 in the 8 cells of order 8 or more, and shade 1 in the
            // other 8.
            float threshold = dither == Dither::Ordered ? (ORDER[y % 4][x % 4] + 0.5f) / 16 : 0.5f;
            out.set(x, y, shade_at_most_darkest(darkness(image.at(x, y)) + threshold));
        }
    return out;
}

}  // namespace photos
