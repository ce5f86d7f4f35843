// Digits for the contact sheet's labels: 5 x 7 pixel glyphs.
#pragma once
#include <string>

#include "photos/picture.h"

namespace photos {

constexpr int GLYPH_WIDTH = 5;
constexpr int GLYPH_HEIGHT = 7;
constexpr int GLYPH_SPACING = 1;  // blank columns between two digits

// The digits of text (other characters are left blank) in shade on the
// lightest shade, one glyph pixel being dot x dot pixels.
Picture render_digits(const std::string& text, int dot, uint8_t shade);

}  // namespace photos
