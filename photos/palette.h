// The colours a picture's four shades are written in.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace photos {

struct Rgb {
    uint8_t r, g, b;
};

class Palette {
public:
    // "grey" or "green"; false for any other name.
    static bool from_name(const std::string& name, Palette& palette);

    const std::string& name() const { return name_; }
    // Grey is written as 8-bit greyscale, green as a palette image.
    bool greyscale() const { return greyscale_; }
    Rgb colour(uint8_t shade) const { return colours_[shade & 3]; }

private:
    std::string name_ = "grey";
    bool greyscale_ = true;
    // Lightest to darkest: white, light grey, dark grey, black.
    std::array<Rgb, 4> colours_{{{255, 255, 255}, {170, 170, 170}, {85, 85, 85}, {0, 0, 0}}};
};

}  // namespace photos
