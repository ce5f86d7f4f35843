// A picture in the camera's four shades: one byte per pixel, 0 the lightest
// shade and 3 the darkest, rows top to bottom.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace photos {

constexpr uint8_t LIGHTEST = 0;
constexpr uint8_t DARKEST = 3;

class Picture {
public:
    Picture(int width, int height, uint8_t shade = LIGHTEST);

    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t at(int x, int y) const { return shades_[index(x, y)]; }
    void set(int x, int y, uint8_t shade) { shades_[index(x, y)] = shade; }
    const std::vector<uint8_t>& shades() const { return shades_; }

    // Fills a rectangle, clipped to the picture.
    void fill(int x, int y, int w, int h, uint8_t shade);
    // Copies another picture in with its top left corner at x, y, clipped.
    void paste(const Picture& other, int x, int y);
    // Every pixel enlarged to factor x factor pixels.
    Picture scaled(int factor) const;

private:
    size_t index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x); }

    int width_;
    int height_;
    std::vector<uint8_t> shades_;
};

}  // namespace photos
