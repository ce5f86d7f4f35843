// The camera save check, see camera_save_check.h.
//
// A save is the camera's 128 KB of RAM, bank 0 first. Each protected block
// is its data bytes, the five bytes "Magic" and two check bytes: the sum and
// the exclusive or of the data bytes, each from its own starting value. The
// list of photos (one byte a slot: the photo number less one, or free) names
// the slots whose information block the camera checks as well.
#include "sram/camera_save_check.h"

#include <cstdio>
#include <cstring>

#include "front/state.h"
#include "rom/file_block.h"

constexpr uint32_t CAMERA_SAVE_BYTES = 0x20000;  // 16 RAM banks of 8 KB

constexpr char MAGIC[] = "Magic";
constexpr uint32_t MAGIC_BYTES = 5;
constexpr uint8_t CHECK_SUM_START = 0x2F;  // first check byte of a block without data
constexpr uint8_t CHECK_XOR_START = 0x15;  // the second

// Where a protected block lies in the save: its data, "Magic" after them,
// then the two check bytes.
struct protected_block {
    uint32_t data;
    uint32_t length;
};

constexpr protected_block ALBUM_BLOCK = {0x1000, 0xD2};  // the album data
constexpr protected_block LIST_BLOCK = {0x11B2, 0x1E};   // the list of photos
constexpr protected_block OWNER_BLOCK = {0x2FB8, 0x12};  // the owner block in slot 0

constexpr uint32_t SLOTS = 30;
constexpr uint32_t FIRST_SLOT = 0x2000;  // slot n starts at 0x2000 + 0x1000 * n
constexpr uint32_t SLOT_BYTES = 0x1000;
constexpr uint32_t SLOT_INFO = 0xF00;    // a slot's information block
constexpr uint32_t SLOT_INFO_LENGTH = 0x55;
constexpr uint8_t FREE_SLOT = 0xFF;      // the list's value for a slot without a photo
constexpr uint8_t LAST_NUMBER = 0x1D;    // photo 30, less one

// The save is read in 32 KB pieces through mix, the first holding the album,
// the list and the owner block; no slot crosses from one piece to the next.
constexpr uint32_t PIECE_BYTES = RAM_GROUP_BYTES;

static char fault[160];
static uint8_t list[SLOTS];

// Checks the block at save offset block.data, whose piece starts at save
// offset piece; names it as what in the fault. True when it verifies.
static bool block_verifies(const protected_block& block, uint32_t piece, const char* what)
{
    const uint8_t* data = &mix[block.data - piece];
    const uint8_t* magic = data + block.length;
    if (std::memcmp(magic, MAGIC, MAGIC_BYTES) != 0) {
        std::snprintf(fault, sizeof fault, "%s lacks its \"Magic\"", what);
        return false;
    }
    uint8_t sum = CHECK_SUM_START;
    uint8_t xr = CHECK_XOR_START;
    for (uint32_t k = 0; k < block.length; k++) {
        sum = static_cast<uint8_t>(sum + data[k]);
        xr = static_cast<uint8_t>(xr ^ data[k]);
    }
    const uint8_t* check = magic + MAGIC_BYTES;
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
    bool seen[LAST_NUMBER + 1] = {};
    std::memcpy(list, &mix[LIST_BLOCK.data], SLOTS);
    for (uint32_t slot = 0; slot < SLOTS; slot++) {
        uint8_t b = list[slot];
        if (b == FREE_SLOT)
            continue;
        if (b > LAST_NUMBER) {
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
    for (uint32_t slot = 0; slot < SLOTS; slot++) {
        uint32_t base = FIRST_SLOT + SLOT_BYTES * slot;
        if (list[slot] == FREE_SLOT || base < piece || base >= piece + PIECE_BYTES)
            continue;
        char what[64];
        std::snprintf(what, sizeof what, "the information of slot %u (photo %u)", slot, list[slot] + 1u);
        if (!block_verifies({base + SLOT_INFO, SLOT_INFO_LENGTH}, piece, what))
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
