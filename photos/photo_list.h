// Which slot holds which photo, from the camera's state vector.
#pragma once
#include <string>
#include <vector>

#include "photos/camera_save.h"

namespace photos {

struct ListedPhoto {
    int number;  // on the camera, 1-30
    int slot;    // 0-29
};

struct PhotoList {
    std::vector<ListedPhoto> photos;  // in camera order
    std::vector<int> free_slots;      // in slot order
    // One entry per slot whose byte is neither a number nor free, or names a
    // number an earlier slot holds already; such slots are left out above.
    std::vector<std::string> damage;
    bool copies_differ = false;       // the second copy of the vector differs
};

// Reads the first copy of the state vector and compares it with the second.
PhotoList read_photo_list(const CameraSave& save);

}  // namespace photos
