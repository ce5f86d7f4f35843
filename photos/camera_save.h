// A Pocket Camera save: the camera's 128 KB RAM, RAM bank 0 first, as
// `porter -bsc` writes it. Thirty photo slots follow the camera's own data.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "photos/picture.h"

namespace photos {

constexpr size_t SAVE_SIZE = 0x20000;     // 16 RAM banks of 8 KB
constexpr int SLOTS = 30;                 // photo slots 0-29
constexpr size_t FIRST_SLOT = 0x2000;     // slot n starts at 0x2000 + 0x1000 * n
constexpr size_t SLOT_SIZE = 0x1000;
constexpr int PHOTO_TILES_ACROSS = 16;    // 128 x 112 pixels
constexpr int PHOTO_TILES_DOWN = 14;
constexpr size_t STATE_VECTOR = 0x11B2;   // byte n: slot n's photo number minus one, or FREE_SLOT
constexpr size_t STATE_VECTOR_COPY = 0x11D7;  // the same 30 bytes once more
constexpr uint8_t FREE_SLOT = 0xFF;       // no photo in the slot (a deleted one's pixels may remain)
constexpr uint8_t LAST_NUMBER = 0x1D;     // photo number 30, minus one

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
