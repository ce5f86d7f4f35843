// Where the camera's protected blocks lie, and their check and sealing
// (protected_block.h).
#include "photos/protected_block.h"

#include <cstdio>
#include <cstring>

#include "photos/camera_save.h"

namespace photos {

namespace {

std::string hex_pair(uint8_t a, uint8_t b)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", static_cast<unsigned>(a), static_cast<unsigned>(b));
    return text;
}

}  // namespace

ProtectedBlock vector_block()
{
    return {"the list of photos", STATE_VECTOR, SLOTS, 0x11D0, 0x11D5, STATE_VECTOR_COPY};
}

ProtectedBlock album_block() { return {"the album data", 0x1000, 0xD2, 0x10D2, 0x10D7, 0}; }

ProtectedBlock owner_block() { return {"the owner block", 0x2FB8, 0x12, 0x2FCA, 0x2FCF, 0}; }

ProtectedBlock slot_info_block(int slot)
{
    size_t base = FIRST_SLOT + SLOT_SIZE * static_cast<size_t>(slot);
    return {"the information of slot " + std::to_string(slot), base + SLOT_INFO, SLOT_INFO_LENGTH,
            base + SLOT_INFO + SLOT_INFO_LENGTH, base + SLOT_INFO + SLOT_INFO_LENGTH + MAGIC_SIZE, base + 0xF5C};
}

std::string block_fault(const std::vector<uint8_t>& ram, const ProtectedBlock& block)
{
    if (std::memcmp(&ram[block.magic], MAGIC, MAGIC_SIZE) != 0)
        return block.what + " lacks its \"Magic\"";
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
    std::memcpy(&ram[block.magic], MAGIC, MAGIC_SIZE);
    CheckBytes c = check_bytes(&ram[block.data], block.length);
    ram[block.check] = c.sum;
    ram[block.check + 1] = c.xr;
    if (block.copy)
        std::memmove(&ram[block.copy], &ram[block.data], block.end() - block.data);
}

bool copy_equal(const std::vector<uint8_t>& ram, const ProtectedBlock& block)
{
    return !block.copy || std::memcmp(&ram[block.copy], &ram[block.data], block.end() - block.data) == 0;
}

}  // namespace photos
