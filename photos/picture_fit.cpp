// Scales a picture of any size to the camera's frame, covering or
// letterboxed, each pixel the mean of what it covers (picture_fit.h).
#include "photos/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace photos {

namespace {

constexpr int OUTSIDE = -1;  // a tap beyond the picture's edge: white

struct Tap {
    int index;
    float weight;
};

// For each of `out` pixels along one axis, the source pixels it covers and
// how much of each: pixel k covers [(k - offset) / scale, (k + 1 - offset) / scale).
std::vector<std::vector<Tap>> taps_along(int out, int in, double scale, double offset)
{
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(out));
    for (int k = 0; k < out; k++) {
        // At scale 0.5 and offset 0, pixel 3 covers [6, 8): source pixels 6 and 7, weight 0.5
        // each. At scale 2 it covers [1.5, 2): pixel 1 alone, weight 1.
        double a = (k - offset) / scale, b = (k + 1 - offset) / scale;
        double outside = 0;
        // The floor matters left of the picture: a bare cast would turn -0.5 into 0 and lose the
        // white half.
        for (int i = static_cast<int>(std::floor(a)); i < b; i++) {
            double cover = std::min(b, i + 1.0) - std::max(a, static_cast<double>(i));
            if (cover <= 0)
                continue;
            if (i < 0 || i >= in)
                outside += cover;
            else
                taps[static_cast<size_t>(k)].push_back({i, static_cast<float>(cover * scale)});
        }
        // One tap stands for all the white, and with it the weights add up to 1, so the sums need
        // no division.
        if (outside > 0)
            taps[static_cast<size_t>(k)].push_back({OUTSIDE, static_cast<float>(outside * scale)});
    }
    return taps;
}

}  // namespace

GreyImage fit_picture(const GreyImage& picture, int width, int height, Fit fit)
{
    double sx = static_cast<double>(width) / picture.width, sy = static_cast<double>(height) / picture.height;
    // For 400 x 300 into 128 x 112, sx is 0.32 and sy about 0.373. Cover takes 0.373, and the
    // offset across is about -10.7, which cuts both sides; Letterbox takes 0.32, and the offset
    // down is 8, which leaves 8 white rows above and below.
    double scale = fit == Fit::Cover ? std::max(sx, sy) : std::min(sx, sy);
    auto across = taps_along(width, picture.width, scale, (width - picture.width * scale) / 2);
    auto down = taps_along(height, picture.height, scale, (height - picture.height * scale) / 2);

    // Across first, for the source rows some output row uses.
    std::vector<bool> used(static_cast<size_t>(picture.height), false);
    for (const auto& row_taps : down)
        for (const Tap& t : row_taps)
            if (t.index != OUTSIDE)
                used[static_cast<size_t>(t.index)] = true;
    // Full source height, though unused rows stay unfilled, so that a tap's index finds its row
    // directly.
    std::vector<float> rows(static_cast<size_t>(picture.height) * static_cast<size_t>(width), WHITE_LIGHT);
    for (int y = 0; y < picture.height; y++) {
        if (!used[static_cast<size_t>(y)])
            continue;
        for (int x = 0; x < width; x++) {
            float sum = 0;
            for (const Tap& t : across[static_cast<size_t>(x)])
                sum += t.weight * (t.index == OUTSIDE ? WHITE_LIGHT : picture.at(t.index, y));
            rows[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = sum;
        }
    }
    GreyImage out{width, height, std::vector<float>(static_cast<size_t>(width) * static_cast<size_t>(height))};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            float sum = 0;
            for (const Tap& t : down[static_cast<size_t>(y)])
                sum += t.weight * (t.index == OUTSIDE ? WHITE_LIGHT
                                                      : rows[static_cast<size_t>(t.index) * static_cast<size_t>(width) +
                                                             static_cast<size_t>(x)]);
            // Rounding in the float weights can carry a sum slightly past white.
            out.light[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                std::min(WHITE_LIGHT, std::max(0.0f, sum));
        }
    return out;
}

}  // namespace photos
