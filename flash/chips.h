// The flash chips the program knows, one row each. Adding a chip means adding
// a row here and, when it needs one, the family routines it is programmed
// with; every count, size, code, command address and message that differs
// between chips is read from its row.
#pragma once
#include <cstdint>

#include "flash/command_bytes.h"
#include "front/state.h"
#include "rom/cart_bus.h"

// How a chip says that an erase or a program unit has finished.
enum flash_completion : uint8_t {
    COMPLETION_TOGGLE,  // bit 6 toggles on every read until it is done (data_polling)
    COMPLETION_STATUS,  // every read returns a status byte until reset (wait_status)
};

struct flash_chip {
    uint8_t kind;          // its value of eeprom_type
    uint8_t manufacturer;  // manufacturer code read in identification mode
    uint8_t device;        // device code read in identification mode
    uint32_t id_device;    // cartridge address of the device code in identification mode
    uint32_t id_first_16k; // cartridge address of the first-16k protection code
    uint8_t rom_banks;     // capacity in 16 KB banks
    uint32_t max_image;    // largest ROM image accepted for it, in bytes
    uint8_t ram_banks;     // 8 KB RAM banks of a cartridge with this chip
    uint32_t unit_bytes;   // bytes programmed by one program operation
    uint32_t unit_tries;   // writes of one unit before it counts as failed
    bool erase_first;      // an image write erases the whole chip first
    flash_completion completion;  // how the end of an operation is seen
    // Command cycles: the flash byte addresses of the two unlock addresses
    // (cycles 1, 3, 4, 6 and cycles 2, 5), the bits of the byte address that
    // reach the bank register, and whether the adapter is put into single
    // mode before each cycle.
    uint32_t command_adr_1;
    uint32_t command_adr_2;
    uint8_t command_bank_mask;
    bool command_sets_mode;
    // The lines each chip prints for its own results.
    const char* erase_ok_text;
    const char* erase_error_text;
    const char* retry_error_text;
};

// Winbond-type 4 Mbit chip: 256-byte sectors under software data protection,
// each sector write erases its sector itself. Its command addresses are byte
// addresses; bits 14-18 of one reach the bank register.
constexpr uint8_t WINBOND_BANKS = 32;
constexpr flash_chip WINBOND_CHIP = {
    /* kind */ FLASH_WINBOND, /* manufacturer */ 0xDA, /* device */ 0x46,
    /* id_device */ 0x0001, /* id_first_16k */ 0x0002,
    /* rom_banks */ WINBOND_BANKS, /* max_image */ WINBOND_BANKS * ROM_BANK_BYTES,
    /* ram_banks */ RAM_BANKS_256K, /* unit_bytes */ 256, /* unit_tries */ 16,
    /* erase_first */ false, /* completion */ COMPLETION_TOGGLE,
    /* command_adr_1 */ UNLOCK_ADR_1, /* command_adr_2 */ UNLOCK_ADR_2,
    /* command_bank_mask */ WINBOND_BANKS - 1, /* command_sets_mode */ false,
    /* erase_ok_text */ "erase ok!\n", /* erase_error_text */ "erase error!!!\n",
    /* retry_error_text */ "retry write error!!!\a\n",
};

// Macronix-type 16 Mbit chip: 128-byte pages; it programs only bits that an
// erase has set. A word-wide chip wired for bytes: its unlock word addresses
// are byte addresses 2 x 0x5555 and 2 x 0x2AAA, and all eight bank bits of
// one go to the bank register.
constexpr uint8_t MACRONIX_BANKS = 128;
constexpr flash_chip MACRONIX_CHIP = {
    /* kind */ FLASH_MACRONIX, /* manufacturer */ 0xC2, /* device */ 0xF1,
    /* id_device */ 0x0002, /* id_first_16k */ 0x0004,
    /* rom_banks */ MACRONIX_BANKS, /* max_image */ MACRONIX_BANKS * ROM_BANK_BYTES,
    /* ram_banks */ RAM_BANKS_1M, /* unit_bytes */ 128, /* unit_tries */ 3,
    /* erase_first */ true, /* completion */ COMPLETION_STATUS,
    /* command_adr_1 */ 2 * UNLOCK_ADR_1, /* command_adr_2 */ 2 * UNLOCK_ADR_2,
    /* command_bank_mask */ 0xFF, /* command_sets_mode */ true,
    /* erase_ok_text */ "erase ok\n", /* erase_error_text */ "erase error!!!\a\n",
    /* retry_error_text */ "retry write error!!!\n",
};

// The row of flash kind `kind`; null for FLASH_NONE and any kind not listed.
const flash_chip* chip_of(uint8_t kind);

// The row whose routines a flash kind takes where every kind must take one
// (erase and the identification display): its own, the Macronix-type row
// for any kind not listed.
const flash_chip& chip_or_macronix(uint8_t kind);

// Sets bank_size from the flash kind: the RAM banks of its chip's row, 0
// without a known chip.
void SetSramBank();
