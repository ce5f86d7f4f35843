// The grey and green palettes, chosen by their names on the command line
// (palette.h).
#include "photos/palette.h"

namespace photos {

bool Palette::from_name(const std::string& name, Palette& palette)
{
    if (name == "grey") {
        // A default-built Palette is grey, which undoes an earlier green.
        palette = Palette();
        return true;
    }
    if (name == "green") {
        palette = Palette();
        palette.name_ = name;
        palette.greyscale_ = false;
        // The original handheld's screen, lightest to darkest.
        palette.colours_ = {{{0x9B, 0xBC, 0x0F}, {0x8B, 0xAC, 0x0F}, {0x30, 0x62, 0x30}, {0x0F, 0x38, 0x0F}}};
        return true;
    }
    return false;
}

}  // namespace photos
