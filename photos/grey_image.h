// A picture in shades of grey before it is reduced to the camera's four:
// one value per pixel from 0 (black) to 255 (white), rows top to bottom.
#pragma once
#include <cstddef>
#include <vector>

namespace photos {

constexpr float WHITE_LIGHT = 255.0f;

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<float> light;
    float at(int x, int y) const { return light[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

}  // namespace photos
