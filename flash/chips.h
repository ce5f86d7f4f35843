// The flash chips the program knows, one row each. Adding a chip means adding
// a row here and the family routines it is programmed with; every count, size
// and code of a chip is read from its row.
#pragma once
#include <cstdint>

#include "front/state.h"
#include "rom/cart_bus.h"

struct flash_chip {
    uint8_t kind;          // its value of eeprom_type
    uint8_t manufacturer;  // manufacturer code read in identification mode
    uint8_t device;        // device code read in identification mode
    uint8_t rom_banks;     // capacity in 16 KB banks
    uint32_t max_image;    // largest ROM image accepted for it, in bytes
    uint8_t ram_banks;     // 8 KB RAM banks of a cartridge with this chip
    uint32_t unit_bytes;   // bytes programmed by one program operation
    uint32_t unit_tries;   // writes of one unit before it counts as failed
    bool erase_first;      // an image write erases the whole chip first
};

// Winbond-type 4 Mbit chip: 256-byte sectors under software data protection,
// each sector write erases its sector itself.
constexpr uint8_t WINBOND_BANKS = 32;
constexpr flash_chip WINBOND_CHIP = {
    FLASH_WINBOND, 0xDA, 0x46, WINBOND_BANKS, WINBOND_BANKS * ROM_BANK_BYTES,
    RAM_BANKS_256K, 256, 16, false,
};

// Macronix-type 16 Mbit chip: 128-byte pages; it programs only bits that an
// erase has set.
constexpr uint8_t MACRONIX_BANKS = 128;
constexpr flash_chip MACRONIX_CHIP = {
    FLASH_MACRONIX, 0xC2, 0xF1, MACRONIX_BANKS, MACRONIX_BANKS * ROM_BANK_BYTES,
    RAM_BANKS_1M, 128, 3, true,
};

// The row of flash kind `kind`; null for FLASH_NONE and any kind not listed.
const flash_chip* chip_of(uint8_t kind);
