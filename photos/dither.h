// Reduces a grey picture to the camera's four shades (0 white to 3 black).
#pragma once
#include <string>

#include "photos/grey_image.h"
#include "photos/picture.h"

namespace photos {

enum class Dither {
    None,       // each pixel to the nearest shade
    Ordered,    // a 4 x 4 threshold matrix, as the camera itself shades
    Diffusion,  // each pixel's error spread to its neighbours
};

// "none", "ordered" or "diffusion"; false for any other name.
bool dither_from_name(const std::string& name, Dither& dither);

Picture reduce_to_shades(const GreyImage& image, Dither dither);

}  // namespace photos
