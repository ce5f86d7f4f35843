// The two check bytes the camera keeps after each protected block of its
// save: a sum and an exclusive or of the block's data bytes, each from its
// own starting value. The camera erases the whole save at power-on when a
// block's bytes do not match them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "camera/save_layout.h"

namespace photos {

constexpr uint8_t SUM_START = CAMERA_SUM_START;  // the first check byte of a block of no data
constexpr uint8_t XOR_START = CAMERA_XOR_START;  // the second

struct CheckBytes {
    uint8_t sum;  // SUM_START plus every data byte, modulo 256
    uint8_t xr;   // XOR_START exclusive-or every data byte
    bool operator==(const CheckBytes& o) const { return sum == o.sum && xr == o.xr; }
    bool operator!=(const CheckBytes& o) const { return !(*this == o); }
};

CheckBytes check_bytes(const uint8_t* data, size_t length);

}  // namespace photos
