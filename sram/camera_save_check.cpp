// The camera save check, see camera_save_check.h.
//
// The save's layout is camera/save_layout.h. The list of photos names the
// slots whose information block the camera checks as well.
#include "sram/camera_save_check.h"

#include <cstdio>
#include <cstring>

#include "camera/save_layout.h"
#include "front/state.h"
#include "rom/file_block.h"

// Where a protected block lies in the save: its data, "Magic" after them,
// then the two check bytes.
struct protected_block {
    uint32_t data;
    uint32_t length;
};

constexpr protected_block ALBUM_BLOCK = {CAMERA_ALBUM_AT, CAMERA_ALBUM_BYTES};
constexpr protected_block LIST_BLOCK = {CAMERA_LIST_AT, CAMERA_LIST_BYTES};
constexpr protected_block OWNER_BLOCK = {CAMERA_OWNER_AT, CAMERA_OWNER_BYTES};

// The save is read in 32 KB pieces through mix, the first holding the album,
// the list and the owner block; no slot crosses from one piece to the next.
constexpr uint32_t PIECE_BYTES = RAM_GROUP_BYTES;

static char fault[160];
static uint8_t list[CAMERA_SLOTS];

// Checks the block at save offset block.data, whose piece starts at save
// offset piece; names it as what in the fault. True when it verifies.
static bool block_verifies(const protected_block& block, uint32_t piece, const char* what)
{
    const uint8_t* data = &mix[block.data - piece];
    const uint8_t* magic = data + block.length;
    if (std::memcmp(magic, CAMERA_MAGIC, CAMERA_MAGIC_BYTES) != 0) {
        std::snprintf(fault, sizeof fault, "%s lacks its \"Magic\"", what);
        return false;
    }
    uint8_t sum = 0;
    uint8_t xr = 0;
    camera_check_bytes(data, block.length, &sum, &xr);
    const uint8_t* check = magic + CAMERA_MAGIC_BYTES;
    if (check[0] != sum || check[1] != xr) {
        std::snprintf(fault, sizeof fault, "%s has check bytes %02X %02X where its bytes give %02X %02X",
                      what, check[0], check[1], sum, xr);
        return false;
    }
    return true;
}

// The list of photos from the first piece: only photo numbers, each once,
// and free slots.
static bool list_is_sound()
{
    bool seen[CAMERA_LAST_NUMBER + 1] = {};
    std::memcpy(list, &mix[LIST_BLOCK.data], CAMERA_SLOTS);
    for (uint32_t slot = 0; slot < CAMERA_SLOTS; slot++) {
        uint8_t b = list[slot];
        if (b == CAMERA_FREE_SLOT)
            continue;
        if (b > CAMERA_LAST_NUMBER) {
            std::snprintf(fault, sizeof fault,
                          "the list of photos gives slot %u 0x%02X, neither a photo number nor free", slot, b);
            return false;
        }
        if (seen[b]) {
            std::snprintf(fault, sizeof fault, "the list of photos names photo %u twice", b + 1u);
            return false;
        }
        seen[b] = true;
    }
    return true;
}

// The listed slots' information blocks that lie in the piece at piece.
static bool slots_verify(uint32_t piece)
{
    for (uint32_t slot = 0; slot < CAMERA_SLOTS; slot++) {
        uint32_t base = CAMERA_FIRST_SLOT + CAMERA_SLOT_BYTES * slot;
        if (list[slot] == CAMERA_FREE_SLOT || base < piece || base >= piece + PIECE_BYTES)
            continue;
        char what[64];
        std::snprintf(what, sizeof what, "the information of slot %u (photo %u)", slot, list[slot] + 1u);
        if (!block_verifies({base + CAMERA_SLOT_INFO, CAMERA_SLOT_INFO_BYTES}, piece, what))
            return false;
    }
    return true;
}

static const char* check_pieces()
{
    for (uint32_t piece = 0; piece < CAMERA_SAVE_BYTES; piece += PIECE_BYTES) {
        if (std::fread(mix, 1, PIECE_BYTES, fptr) != PIECE_BYTES) {
            std::snprintf(fault, sizeof fault, "it could not be read whole");
            return fault;
        }
        if (piece == 0 &&
            (!block_verifies(ALBUM_BLOCK, 0, "the album data") ||
             !block_verifies(LIST_BLOCK, 0, "the list of photos") || !list_is_sound() ||
             !block_verifies(OWNER_BLOCK, 0, "the owner block")))
            return fault;
        if (!slots_verify(piece))
            return fault;
    }
    return nullptr;
}

const char* camera_save_fault()
{
    if (filesize != CAMERA_SAVE_BYTES) {
        std::snprintf(fault, sizeof fault, "it is %lld bytes, not a whole camera save of %u",
                      static_cast<long long>(filesize), CAMERA_SAVE_BYTES);
        return fault;
    }
    const char* result = check_pieces();
    if (std::fseek(fptr, 0, SEEK_SET) != 0 && !result) {
        std::snprintf(fault, sizeof fault, "it could not be read again from its start");
        result = fault;
    }
    return result;
}
