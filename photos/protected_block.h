// The blocks of a camera save that the camera protects: each is its data
// bytes, the five bytes "Magic", and the two check bytes of its data, some
// followed by an exact copy of all three.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "photos/check_bytes.h"

namespace photos {

constexpr const char* MAGIC = CAMERA_MAGIC;
constexpr size_t MAGIC_SIZE = CAMERA_MAGIC_BYTES;

struct ProtectedBlock {
    std::string what;   // as a message names it
    size_t data;        // first data byte
    size_t length;      // data bytes
    size_t magic;       // the five bytes "Magic"
    size_t check;       // the two check bytes
    size_t copy;        // where data, "Magic" and check bytes are copied whole; 0: no copy
    size_t end() const { return check + 2; }
};

constexpr size_t SLOT_INFO = CAMERA_SLOT_INFO;  // in a slot: the photo's information block
constexpr size_t SLOT_INFO_LENGTH = CAMERA_SLOT_INFO_BYTES;
constexpr size_t SLOT_THUMBNAIL = 0xE00;  // in a slot: 32 x 32 pixels, 4 x 4 tiles
constexpr size_t SLOT_EDITABLE = 0xFB8;   // the part of a slot an edit may change: all
                                          // before slot 0's owner block

// The state vector and its copy.
ProtectedBlock vector_block();
// The album data, and the owner block in slot 0: never changed by an edit.
ProtectedBlock album_block();
ProtectedBlock owner_block();
// Slot 0-29's information block and its copy.
ProtectedBlock slot_info_block(int slot);

// "Magic" in place and the check bytes right; the copy is not looked at.
bool block_valid(const std::vector<uint8_t>& ram, const ProtectedBlock& block);
// What is wrong with the block, for a message; "" when it is valid.
std::string block_fault(const std::vector<uint8_t>& ram, const ProtectedBlock& block);
// Writes "Magic", the check bytes of the data as it stands, and the copy.
void seal_block(std::vector<uint8_t>& ram, const ProtectedBlock& block);
// The copy holds exactly the block (true for a block without a copy).
bool copy_equal(const std::vector<uint8_t>& ram, const ProtectedBlock& block);

}  // namespace photos
