// Where the camera's protected blocks lie, and their check and sealing
// (protected_block.h).
#include "photos/protected_block.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "photos/camera_save.h"

namespace photos {

namespace {

// Describes each protected block as offsets into the save's bytes, and checks, seals or compares
// any block through that description. The four block functions supply only a name, a start, a
// length and the place of a copy; the offsets of "Magic" and the check bytes follow from these.
// Nothing here tests the size of the save, so callers must pass one that is long enough.
std::string hex_pair(uint8_t a, uint8_t b)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", static_cast<unsigned>(a), static_cast<unsigned>(b));
    return text;
}

// The block whose length data bytes start at data, "Magic" and the check
// bytes right after them.
ProtectedBlock block_at(std::string what, size_t data, size_t length, size_t copy)
{
    // With data at 0x100 and length 10, "Magic" lies at 0x10A, the check bytes at 0x10F, and end()
    // is 0x111.
    return {std::move(what), data, length, data + length, data + length + MAGIC_SIZE, copy};
}

}  // namespace

ProtectedBlock vector_block()
{
    return block_at("the list of photos", CAMERA_LIST_AT, CAMERA_LIST_BYTES, STATE_VECTOR_COPY);
}

ProtectedBlock album_block() { return block_at("the album data", CAMERA_ALBUM_AT, CAMERA_ALBUM_BYTES, 0); }

ProtectedBlock owner_block() { return block_at("the owner block", CAMERA_OWNER_AT, CAMERA_OWNER_BYTES, 0); }

ProtectedBlock slot_info_block(int slot)
{
    size_t base = FIRST_SLOT + SLOT_SIZE * static_cast<size_t>(slot);
    return block_at("the information of slot " + std::to_string(slot), base + SLOT_INFO, SLOT_INFO_LENGTH,
                    base + 0xF5C);
}

std::string block_fault(const std::vector<uint8_t>& ram, const ProtectedBlock& block)
{
    if (std::memcmp(&ram[block.magic], MAGIC, MAGIC_SIZE) != 0)
        return block.what + " lacks its \"Magic\"";
    // The check bytes cover the data alone, not "Magic", so both parts need their own test.
    CheckBytes want = check_bytes(&ram[block.data], block.length);
    CheckBytes have{ram[block.check], ram[block.check + 1]};
    if (have != want)
        return block.what + " has check bytes " + hex_pair(have.sum, have.xr) + " where its bytes give " +
               hex_pair(want.sum, want.xr);
    return "";
}

bool block_valid(const std::vector<uint8_t>& ram, const ProtectedBlock& block)
{
    return block_fault(ram, block).empty();
}

void seal_block(std::vector<uint8_t>& ram, const ProtectedBlock& block)
{
    // The copy comes last because it takes in "Magic" and the check bytes just written. Any later
    // change to the data needs another seal.
    std::memcpy(&ram[block.magic], MAGIC, MAGIC_SIZE);
    CheckBytes c = check_bytes(&ram[block.data], block.length);
    ram[block.check] = c.sum;
    ram[block.check + 1] = c.xr;
    if (block.copy)
        std::memmove(&ram[block.copy], &ram[block.data], block.end() - block.data);
}

bool copy_equal(const std::vector<uint8_t>& ram, const ProtectedBlock& block)
{
    // Offset 0 stands for no copy, and must be tested before it is used as a place to compare.
    return !block.copy || std::memcmp(&ram[block.copy], &ram[block.data], block.end() - block.data) == 0;
}

}  // namespace photos
