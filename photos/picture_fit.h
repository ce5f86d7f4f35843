// Brings a picture of any size to the camera's 128 x 112: scaled to cover
// the frame and centred (what sticks out is cut off), or, letterboxed, scaled
// to fit inside it and centred on white. Each pixel of the result is the mean
// of the part of the picture it covers.
#pragma once
#include "photos/grey_image.h"

namespace photos {

enum class Fit { Cover, Letterbox };

GreyImage fit_picture(const GreyImage& picture, int width, int height, Fit fit);

}  // namespace photos
