// The layout of a Pocket Camera save, the camera's 128 KB of RAM with RAM
// bank 0 first, as far as both the program's restore check and porter-photos
// rely on it: where the protected blocks lie and how their check bytes are
// made, where the photo slots lie, and what the list of photos holds. Plain
// constants and one routine, for plain code and ordinary C++ alike.
//
// A protected block is its data bytes, the five bytes "Magic" right after
// them, and two check bytes: the sum and the exclusive or of the data bytes,
// each from its own starting value. The camera erases the whole save at
// power-on when a block's bytes do not match them.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t CAMERA_SAVE_BYTES = 0x20000;  // 16 RAM banks of 8 KB

constexpr char CAMERA_MAGIC[] = "Magic";
constexpr uint32_t CAMERA_MAGIC_BYTES = 5;
constexpr uint8_t CAMERA_SUM_START = 0x2F;  // the first check byte of a block of no data
constexpr uint8_t CAMERA_XOR_START = 0x15;  // the second

// The protected blocks of the camera's own data: where their data start,
// and how many data bytes they hold.
constexpr uint32_t CAMERA_ALBUM_AT = 0x1000;  // the album data
constexpr uint32_t CAMERA_ALBUM_BYTES = 0xD2;
constexpr uint32_t CAMERA_LIST_AT = 0x11B2;   // the list of photos: byte n for slot n
constexpr uint32_t CAMERA_LIST_BYTES = 0x1E;
constexpr uint32_t CAMERA_OWNER_AT = 0x2FB8;  // the owner block, in slot 0
constexpr uint32_t CAMERA_OWNER_BYTES = 0x12;

// The thirty photo slots, and the protected information block in each.
constexpr uint32_t CAMERA_SLOTS = 30;
constexpr uint32_t CAMERA_FIRST_SLOT = 0x2000;  // slot n starts at 0x2000 + 0x1000 * n
constexpr uint32_t CAMERA_SLOT_BYTES = 0x1000;
constexpr uint32_t CAMERA_SLOT_INFO = 0xF00;    // in a slot: the photo's information block
constexpr uint32_t CAMERA_SLOT_INFO_BYTES = 0x55;

// The list of photos gives each slot its photo number less one, or this.
constexpr uint8_t CAMERA_FREE_SLOT = 0xFF;
constexpr uint8_t CAMERA_LAST_NUMBER = 0x1D;  // photo 30, less one

// The check bytes the camera keeps for length data bytes.
inline void camera_check_bytes(const uint8_t* data, size_t length, uint8_t* sum, uint8_t* xr)
{
    uint8_t s = CAMERA_SUM_START;
    uint8_t x = CAMERA_XOR_START;
    for (size_t k = 0; k < length; k++) {
        s = static_cast<uint8_t>(s + data[k]);
        x = static_cast<uint8_t>(x ^ data[k]);
    }
    *sum = s;
    *xr = x;
}
