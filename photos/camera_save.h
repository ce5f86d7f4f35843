// A Pocket Camera save: the camera's 128 KB RAM, RAM bank 0 first, as
// `porter -bsc` writes it. Thirty photo slots follow the camera's own data.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/save_layout.h"
#include "photos/picture.h"

namespace photos {

// The layout the program's restore check relies on too (camera/save_layout.h).
constexpr size_t SAVE_SIZE = CAMERA_SAVE_BYTES;
constexpr int SLOTS = CAMERA_SLOTS;             // photo slots 0-29
constexpr size_t FIRST_SLOT = CAMERA_FIRST_SLOT;
constexpr size_t SLOT_SIZE = CAMERA_SLOT_BYTES;
constexpr int PHOTO_TILES_ACROSS = 16;    // 128 x 112 pixels
constexpr int PHOTO_TILES_DOWN = 14;
constexpr size_t STATE_VECTOR = CAMERA_LIST_AT;  // byte n: slot n's photo number minus one, or FREE_SLOT
constexpr size_t STATE_VECTOR_COPY = 0x11D7;  // the same 30 bytes once more
constexpr uint8_t FREE_SLOT = CAMERA_FREE_SLOT;      // no photo in the slot (a deleted one's pixels may remain)
constexpr uint8_t LAST_NUMBER = CAMERA_LAST_NUMBER;  // photo number 30, minus one

using StateVector = std::array<uint8_t, SLOTS>;

class CameraSave {
public:
    // Reads a save file; returns "" or the line that says why it is refused.
    std::string load(const std::string& path);

    // The two copies of the state vector, as stored.
    StateVector state_vector() const { return vector_at(STATE_VECTOR); }
    StateVector state_vector_copy() const { return vector_at(STATE_VECTOR_COPY); }

    // The 128 x 112 picture held in slot 0-29.
    Picture photo(int slot) const;

    // Whether slot 0-29 holds a picture: anything but one byte repeated over
    // its picture's tiles (a slot never shot, or cleared). A free slot that
    // does holds a leftover, a deleted photo that --restore can bring back.
    bool holds_picture(int slot) const;

    // The whole save, as read.
    const std::vector<uint8_t>& bytes() const { return ram_; }

private:
    StateVector vector_at(size_t offset) const;

    std::vector<uint8_t> ram_;
};

}  // namespace photos
